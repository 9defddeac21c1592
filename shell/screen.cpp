/*
 * Paints the main screen and its widgets from lines, flood fills and console text. Drawing colour
 * and fill style are settings shared through the graphics library, so a routine sets them before
 * it draws. A flood fill spreads until it meets its border colour, which decides the order of
 * steps: closed outline, fill, then details on top. Console text lands on the same screen in cells
 * of 8 by 14 pixels.
 */
#include "shell/screen.h"

#include <memory>
#include <string>

#include "machine/console.h"
#include "machine/graph.h"
#include "shell/date_time.h"
#include "shell/mouse_driver.h"
#include "shell/picker/number_text.h"
#include "shell/state.h"

namespace shell {
namespace {

namespace graph = machine::graph;
namespace console = machine::console;

// Placed by pixel, independently of MenuButton, so a moved button needs its label moved too:
// button 7 starts at y 15 + 20 x 2 = 55, its label at 60.
struct Label {
  const char* text;
  int x, y;
};
// The ten button labels, stored with their blanks, in button order.
constexpr Label kLabels[10] = {{"   EXIT   ", 15, 40},  {"   LOAD   ", 15, 60},  {"   SAVE   ", 15, 80},
                               {"  EXPORT  ", 15, 100}, {"   TYPE   ", 15, 120}, {"   CYCLE  ", 111, 40},
                               {"   COLOR  ", 111, 60}, {"   SIZE   ", 115, 80}, {"  DETAIL  ", 115, 100},
                               {"   MAKE   ", 115, 120}};

void SolidFill(int color) { graph::SetFillStyle(graph::SolidFill, color); }

// Names come from files anyone can hand a user: every character shows as its
// glyph, so that a control code cannot move the text elsewhere on the screen.
void WritePanelLine(int row, const std::string& line) {
  console::GotoXY(kPanelColumn, row);
  for (unsigned char ch : line) console::WriteGlyph(ch);
  console::WriteLn();
}

}  // namespace

const char* const kNoticeLines[2] = {" Copyright C 2026 The Developers", "  QUORVELIXAN, free to explore  "};

void ShowMainScreen() {
  graph::SetVisualPage(1);
  graph::SetActivePage(0);
  console::Delay(100);
  DrawMainScreen();
  StatusBox(Box::kTime, 540, 5, 14, 15, 13, 0);
  StatusBox(Box::kDate, 5, 5, 14, 15, 13, 0);
  ShowTime(12);
  ShowDate(12);
  graph::SetVisualPage(0);
}

void DrawMainScreen() {
  graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
  SunkenFrame(235, 30, 635, 330);
  SunkenFrame(10, 160, 203, 330);
  SolidFill(13);
  // The fill passes around the two frames because their outlines are in 14. The dividing lines
  // below use 14 as well and would confine it to the top strip if drawn earlier.
  graph::FloodFill(2, 2, 14);
  graph::SetColor(15);
  graph::SetTextStyle(graph::DefaultFont, graph::HorizDir, 2);
  graph::OutTextXY(250, 7, "QUORVELIXAN");
  graph::SetTextStyle(graph::DefaultFont, graph::HorizDir, 1);
  graph::SetColor(14);
  graph::Line(0, 26, 649, 26);
  graph::Line(0, 140, 220, 140);
  graph::Line(0, 340, 649, 340);
  graph::Line(220, 26, 220, 340);
  DrawMenu();
  DrawInfoPanel();
  DrawTitleBanner();
}

// Outline and two-pixel bevel leave x1 + 3 to x2 - 3 free inside: for the picture's frame 238 to
// 632, around picture columns 240 to 630.
void SunkenFrame(int x1, int y1, int x2, int y2) {
  graph::SetColor(14);
  graph::Rectangle(x1, y1, x2, y2);
  graph::SetColor(15);
  graph::Line(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
  graph::Line(x1 + 2, y2 - 2, x2 - 2, y2 - 2);
  graph::Line(x2 - 1, y1 + 1, x2 - 1, y2 - 1);
  graph::Line(x2 - 2, y1 + 2, x2 - 2, y2 - 2);
  // The shaded top and left edges come last and own the shared corner pixels.
  graph::SetColor(13);
  graph::Line(x1 + 1, y1 + 1, x2 - 1, y1 + 1);
  graph::Line(x1 + 2, y1 + 2, x2 - 2, y1 + 2);
  graph::Line(x1 + 1, y1 + 1, x1 + 1, y2 - 1);
  graph::Line(x1 + 2, y1 + 2, x1 + 2, y2 - 2);
}

void DrawMenu() {
  for (int n = 1; n <= 10; ++n) DrawButton(MenuButton(n).x, MenuButton(n).y);
  graph::SetColor(0);
  for (const Label& l : kLabels) graph::OutTextXY(l.x, l.y, l.text);
}

// The outline is first drawn in 14 because the fill needs a closed border of that colour; the
// light and black edges then replace it.
void DrawButton(int x, int y) {
  const int r = x + kButtonWidth, b = y + kButtonHeight;
  graph::SetColor(14);
  graph::Rectangle(x, y, r, b);
  SolidFill(14);
  graph::FloodFill(x + 1, y + 1, 14);
  graph::SetColor(15);
  graph::Line(x, b, x, y);
  graph::Line(x, y, r, y);
  graph::SetColor(0);
  graph::Line(r, y, r, b);
  graph::Line(r, b, x, b);
  graph::Rectangle(x - 1, y - 1, r + 1, b + 1);
}

// Expects the corner of a button drawn by DrawButton. XORing the face onto itself leaves colour 0,
// so the shifted XOR shows it unchanged, even on the right and bottom edges, which are already 0.
// Repeating that XOR blackens everything again, edges included, so the saved 90 by 15 pixels are
// enough to restore the button.
void PressButton(int x, int y) {
  HideMouse();
  auto face = std::make_unique<uint8_t[]>(graph::ImageSize(x, y, x + 89, y + 14));
  graph::GetImage(x, y, x + 89, y + 14, face.get());
  graph::PutImage(x, y, face.get(), graph::XORPut);
  // The face one pixel lower and further right, over the black right and bottom edges.
  graph::PutImage(x + 1, y + 1, face.get(), graph::XORPut);
  console::Sound(3500);
  console::Delay(1);
  console::NoSound();
  console::Delay(50);
  graph::PutImage(x + 1, y + 1, face.get(), graph::XORPut);
  graph::PutImage(x, y, face.get(), graph::CopyPut);
  face.reset();
  ShowMouse();
}

// Each text must stand at the index of its PanelLine value, since DrawInfoPanel takes the row from
// kPanel by the same index.
std::array<std::string, kPanelLines> PanelTexts(const ShellStateRecord& s) {
  auto text = [](PanelLine line, const std::string& value) { return kPanel[line].label + value; };
  auto real = [](PanelLine line, Real value) { return ValueLine(kPanel[line].label, value); };
  return {text(kFileLine, s.FileName),
          text(kDateLine, s.DateText),
          text(kTypeLine, s.TypeName),
          text(kColorLine, s.ColorName),
          text(kDetailLine, std::to_string(s.Detail)),
          real(kXStartLine, s.XStart),
          real(kXStopLine, s.XStop),
          real(kYStartLine, s.YStart),
          real(kYStopLine, s.YStop),
          real(kXPivotLine, s.XPivot),
          real(kYPivotLine, s.YPivot)};
}

// The cleared area holds text rows 13 to 23 (y 168 to 321) and also the disk and clock icons, so a
// redraw removes them.
void DrawInfoPanel() {
  HideMouse();
  ClearArea(15, 165, 190, 325);
  console::TextColor(12);
  const std::array<std::string, kPanelLines> lines = PanelTexts(ShellState);
  for (int i = 0; i < kPanelLines; ++i) WritePanelLine(kPanel[i].row, lines[size_t(i)]);
  ShowMouse();
}

void DrawTitleBanner() {
  console::TextColor(15);
  console::GotoXY(40, 11);
  console::Write("       QUORVELIXAN (V5.1)       ");
  console::GotoXY(40, 15);
  console::Write(kNoticeLines[0]);
  console::GotoXY(40, 16);
  console::Write(kNoticeLines[1]);
  // Rings the lone C of the first notice line: column 51 of row 15 covers x 400 to 407, y 196 to
  // 209.
  graph::SetColor(15);
  graph::Circle(403, 203, 7);
}

// The full-screen viewport must come back, because later coordinates count from the viewport's
// corner and are clipped to it.
void ClearArea(int x1, int y1, int x2, int y2) {
  graph::SetViewPort(x1, y1, x2, y2, graph::ClipOn);
  graph::ClearViewPort();
  graph::SetViewPort(0, 0, 639, 349, graph::ClipOn);
}

void DiskIcon() {
  graph::SetColor(13);
  graph::Rectangle(90, 230, 120, 255);
  // Drawn in the fill's border colour before the fill, so the fill stops at the hub.
  graph::Circle(105, 242, 6);
  SolidFill(13);
  graph::FloodFill(91, 231, 13);  // the hub hole keeps what was there
  graph::SetColor(15);
  graph::Rectangle(92, 232, 100, 235);
  SolidFill(15);
  graph::FloodFill(93, 233, 15);
  graph::SetColor(0);
  graph::Rectangle(105, 248, 106, 253);
  graph::SetColor(14);
  graph::Rectangle(90, 230, 120, 255);
}

void ClockIcon() {
  graph::SetColor(13);
  SolidFill(13);
  graph::Rectangle(90, 230, 120, 255);
  graph::FloodFill(91, 231, 13);
  graph::SetColor(14);
  SolidFill(14);
  graph::Circle(98, 237, 5);
  graph::FloodFill(99, 238, 14);
  graph::Circle(112, 237, 5);
  graph::FloodFill(113, 238, 14);
  graph::Circle(98, 250, 2);
  graph::FloodFill(98, 250, 14);
  graph::Circle(112, 250, 2);
  graph::FloodFill(112, 250, 14);
  graph::SetColor(15);
  SolidFill(15);
  // The face comes after the bells and feet and covers where they overlap it. Its rim is 15 to
  // bound the fill and turns black only afterwards.
  graph::Circle(105, 243, 10);
  graph::FloodFill(106, 244, 15);
  graph::SetColor(0);
  graph::Circle(105, 243, 10);
  graph::Line(105, 243, 112, 242);
  graph::Line(105, 243, 98, 238);
  graph::SetColor(14);
  graph::Rectangle(90, 230, 120, 255);
}

}  // namespace shell
