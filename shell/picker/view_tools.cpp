// SIZE changes the view of the ShellState with one of five tools picked from a
// submenu: ZOOM-IN frames a new window with the mouse, PIVOT picks the pivot,
// QUERY reads a point, KEYBOARD takes all six values typed, ZOOM-OUT goes back to
// the full window. The picture is only recomputed at the next MAKE.
#include <string>

#include "machine/console.h"
#include "machine/graph.h"
#include "shell/commands.h"
#include "shell/mouse_driver.h"
#include "shell/picker/file_picker.h"
#include "shell/picker/number_text.h"
#include "shell/picker/placeholder_menu.h"
#include "shell/picker/view_tools.h"
#include "shell/screen.h"
#include "shell/state.h"

namespace shell {
namespace {

namespace graph = machine::graph;
namespace console = machine::console;

// A live value on the InfoPanel row of a view line, under that line's label or another.
void ShowValue(PanelLine line, Real value, const char* label = nullptr) {
  console::GotoXY(kPanelColumn, kPanel[line].row);
  console::Write(ValueLine(label ? label : kPanel[line].label, value));
}

// Readies the mouse for a tool that points into the picture.
void StartViewTool() {
  CrossCursor();
  SetXRange(kPictureLeft, kPictureRight);
  SetYRange(kPictureTop, kPictureBottom);
  SetMousePos((kPictureLeft + kPictureRight) / 2, (kPictureTop + kPictureBottom) / 2);
  ShowMouse();
  console::TextColor(15);
}

// One reading of the mouse, mapped onto the plane of the current view. Answers the
// releases counted since the last reading: the tools end when it is not 0. The
// release count is not reset at a tool's start, so the release that ends the click
// on the picker's ENTER ends a tool's first loop.
int16_t PointerToPlane(Real& x, Real& y, int16_t& px, int16_t& py) {
  MouseEvent event;
  GetButtonRelease(kLeftButton, event);
  int16_t releases = event.Count;
  GetMouseState(event);
  px = event.X;
  py = event.Y;
  x = PlaneValue(ShellState.XStart, ShellState.XStop, kPictureRight - kPictureLeft, px - kPictureLeft);
  y = PlaneValue(ShellState.YStart, ShellState.YStop, kPictureBottom - kPictureTop, py - kPictureTop);
  return releases;
}

void ZoomIn() {
  StartViewTool();
  Real x1 = 0, y1 = 0;
  int16_t px1 = 0, py1 = 0;
  int16_t released = 0;
  do {
    released = PointerToPlane(x1, y1, px1, py1);
    ShowValue(kXStartLine, x1);
    ShowValue(kYStartLine, y1);
  } while (released == 0);
  // The panel's own colour marks the first corner as fixed.
  console::TextColor(12);
  ShowValue(kXStartLine, x1);
  ShowValue(kYStartLine, y1);

  HideMouse();
  graph::SetColor(15);
  console::TextColor(15);
  graph::SetWriteMode(graph::XORPut);
  // The rubber band is drawn and taken away by exclusive-or, so the picture under
  // it comes back exactly. The screen reaches the display only while the mouse is
  // read, so each pass takes the last band away and draws the new one before the
  // next reading: the band stands on the screen whenever it is shown.
  Real x2 = 0, y2 = 0;
  int16_t px2 = 0, py2 = 0;
  bool banded = false;
  int16_t bandX = 0, bandY = 0;
  do {
    released = PointerToPlane(x2, y2, px2, py2);
    if (banded) graph::Rectangle(px1, py1, bandX, bandY);
    graph::Rectangle(px1, py1, px2, py2);
    banded = true;
    bandX = px2;
    bandY = py2;
    ShowValue(kXStopLine, x2);
    ShowValue(kYStopLine, y2);
  } while (released == 0);
  graph::Rectangle(px1, py1, bandX, bandY);

  // Exactly as picked: a frame dragged leftwards or upwards mirrors the next picture.
  ShellState.XStart = x1;
  ShellState.YStart = y1;
  ShellState.XStop = x2;
  ShellState.YStop = y2;

  // The chosen frame stays marked until the picture is next drawn over.
  graph::SetWriteMode(graph::CopyPut);
  graph::SetColor(15);
  graph::Rectangle(px1, py1, px2, py2);
  graph::SetColor(0);
  graph::Rectangle(px1 - 1, py1 - 1, px2 + 1, py2 + 1);
}

// PIVOT and QUERY: the point under the pointer, live on the pivot rows, under the
// pivot's labels or others.
void PointAt(const char* xLabel, const char* yLabel, Real& x, Real& y) {
  StartViewTool();
  int16_t px = 0, py = 0;
  int16_t released = 0;
  do {
    released = PointerToPlane(x, y, px, py);
    ShowValue(kXPivotLine, x, xLabel);
    ShowValue(kYPivotLine, y, yLabel);
  } while (released == 0);
}

void Pivot() {
  Real x = 0, y = 0;
  PointAt(kPanel[kXPivotLine].label, kPanel[kYPivotLine].label, x, y);
  ShellState.XPivot = x;
  ShellState.YPivot = y;
}

void Query() {
  Real x = 0, y = 0;
  PointAt("X query -- ", "Y query -- ", x, y);
}

void Keyboard() {
  struct Prompt {
    PanelLine line;
    Real ShellStateRecord::*field;
  };
  static constexpr Prompt kPrompts[] = {
      {kXStartLine, &ShellStateRecord::XStart}, {kXStopLine, &ShellStateRecord::XStop},
      {kYStartLine, &ShellStateRecord::YStart}, {kYStopLine, &ShellStateRecord::YStop},
      {kXPivotLine, &ShellStateRecord::XPivot}, {kYPivotLine, &ShellStateRecord::YPivot},
  };
  console::TextColor(15);
  for (const Prompt& p : kPrompts) {
    const int row = kPanel[p.line].row;
    console::GotoXY(kPanelColumn, row);
    console::Write(kPanel[p.line].label);
    std::string answer;
    NumberEntry(13, row, answer);
    // Esc skips this value only; every prompt is always shown.
    if (answer != "CANCEL") ShellState.*p.field = ParseViewValue(answer);
  }
}

void ZoomOut() {
  ShellState.XStart = -5.0;
  ShellState.XStop = 5.0;
  ShellState.YStart = -5.0;
  ShellState.YStop = 5.0;
}

// The picker lists entries as the directory spells them, and names match the DOS
// way, without regard to case: a user's "zoom-in.qvx" standing in for the
// placeholder is the ZOOM-IN entry.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

}  // namespace

Real PlaneValue(Real start, Real stop, int steps, int offset) {
  return Real(ExtendedReal(start) +
              ((ExtendedReal(stop) - ExtendedReal(start)) / ExtendedReal(steps)) * ExtendedReal(offset));
}

void SizeCommand() {
  if (!CreateToolPlaceholders()) return;
  std::string answer;
  FilePicker(35, 5, kPlaceholderPattern, answer);
  if (answer == "CANCEL") {
    DeleteToolPlaceholders();
    return;
  }
  struct Tool {
    const char* name;
    void (*run)();
  };
  static constexpr Tool kTools[] = {
      {"ZOOM-IN", ZoomIn}, {"PIVOT", Pivot}, {"QUERY", Query}, {"KEYBOARD", Keyboard}, {"ZOOM-OUT", ZoomOut},
  };
  for (const Tool& t : kTools) {
    if (SameName(answer, t.name)) {
      t.run();
      break;
    }
  }
  // The placeholders stay until the tool has finished.
  HideMouse();
  DrawInfoPanel();
  DeleteToolPlaceholders();
  ShowMouse();
}

}  // namespace shell
