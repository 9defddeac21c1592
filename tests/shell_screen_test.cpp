// The real shell, headless: its main screen read back pixel by pixel against the
// layout, a click that runs nothing, and EXIT.
#include <gtest/gtest.h>

#include "machine/fonts.h"
#include "tests/harness.h"

namespace {

using qvtest::Screen;
using qvtest::WorkDir;

// Scripts drive the shell in a work folder, and the pictures or output text it leaves are what
// gets checked. MainScreen sets the clock and takes one picture, which the layout tests read by
// pixel or by glyph cell. The main loop tests use a file as evidence instead: a picture asked for
// after a click exists only if the shell was still running. The start-up test reads the output
// text, and the last test compares two runs of one script.
Screen MainScreen(const WorkDir& dir, const std::string& clock = "1995-03-02 13:05:09") {
  Screen s;
  EXPECT_TRUE(qvtest::RunForScreens(dir, "clock " + clock + "\nwait 200\nvram main.vram\n", {{"main.vram", &s}}));
  return s;
}

// The cells of console text: glyph pixels in the colour, the rest of each cell 0.
void ExpectCellText(const Screen& s, int column, int row, const std::string& text, int color) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Without the cast, a code above 127 would be a negative index where char is signed.
    const uint8_t* glyph = machine::fonts::kGlyphs8x14[static_cast<unsigned char>(text[i])];
    // Column and row count from 1, in cells of 8 x 14 pixels: column 3, row 13 starts at x 16, y
    // 168.
    int x0 = (column - 1 + int(i)) * 8, y0 = (row - 1) * 14;
    for (int r = 0; r < 14; ++r)
      for (int b = 0; b < 8; ++b) {
        // The top bit of a glyph row is its leftmost pixel.
        int want = (glyph[r] & (0x80 >> b)) ? color : 0;
        // The first wrong pixel ends this helper only; the calling test goes on to its next text.
        ASSERT_EQ(s.At(x0 + b, y0 + r), want) << "'" << text << "' char " << i << " at " << x0 + b << "," << y0 + r;
      }
  }
}

TEST(MainScreen, RegionsFramesAndSeparators) {
  WorkDir dir;
  Screen s = MainScreen(dir);
  ASSERT_TRUE(s.Loaded());
  struct Case {
    int x, y, color;
    const char* what;
  };
  // Several cases sit on both sides of a boundary: the separator at y 140 is 14 at x 100 and
  // already 13 at x 221. Where edges meet, the corner's colour shows which was drawn last, so a
  // change in drawing order fails here.
  const Case cases[] = {
      {2, 2, 13, "title band background"},
      {639, 349, 13, "bottom strip"},
      {0, 26, 14, "separator y 26"},
      {639, 26, 14, "separator y 26 clipped at 639"},
      {639, 340, 14, "separator y 340"},
      {220, 100, 14, "separator x 220"},
      {100, 140, 14, "separator y 140"},
      {221, 140, 13, "separator y 140 ends at x 220"},
      {235, 30, 14, "picture frame outline corner"},
      {635, 330, 14, "picture frame outline corner"},
      {236, 31, 13, "shaded edge owns the corner"},
      {634, 329, 15, "lit bottom-right"},
      {634, 31, 13, "top bevel drawn last owns the top-right corner"},
      {236, 329, 13, "left bevel drawn last owns the bottom-left corner"},
      {237, 200, 13, "second shaded column"},
      {633, 200, 15, "second lit column"},
      {238, 33, 0, "inner black field"},
      {632, 327, 0, "inner black field"},
      {10, 160, 14, "info frame outline"},
      {203, 330, 14, "info frame outline"},
      {230, 200, 13, "picture region background"},
      {5, 200, 13, "info region background"},
      {9, 34, 0, "button rim"},
      {10, 35, 15, "button lit corner"},
      {100, 50, 0, "button dark corner"},
      {50, 42, 14, "button face (between label glyphs)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.At(c.x, c.y), c.color) << c.x << "," << c.y;
  }
}

TEST(MainScreen, InfoPanelBannerAndClock) {
  WorkDir dir;
  Screen s = MainScreen(dir);
  ASSERT_TRUE(s.Loaded());
  ExpectCellText(s, 3, 13, "File ----- NONE", 12);
  // This date comes from the clock line that MainScreen puts in the script.
  ExpectCellText(s, 3, 14, "Date ----- 3/2/1995", 12);
  ExpectCellText(s, 3, 15, "Type ----- NONE", 12);
  ExpectCellText(s, 3, 16, "Color ---- DEFAULT", 12);
  ExpectCellText(s, 3, 17, "Detail --- 48", 12);
  ExpectCellText(s, 3, 18, "X start -- -5.00000000", 12);
  ExpectCellText(s, 3, 19, "X stop ---  5.00000000", 12);
  ExpectCellText(s, 3, 22, "X pivot --  0.00000000", 12);
  ExpectCellText(s, 40, 11, "       QUORVELIXAN (V5.1)       ", 15);
  // -1 is no colour of the screen, so the check below fails if PanelText sets none.
  int color = -1;
  EXPECT_EQ(qvtest::PanelText(s, 21, 22, &color), "Y stop ---  5.00000000");
  EXPECT_EQ(color, 12);
}

}  // namespace

namespace {

// The first pixel that differs, outside the time box (the clock moves on).
std::string DifferenceOutsideClock(const Screen& a, const Screen& b) {
  // A missing picture comes back as a text too, so it fails the caller's comparison with the empty
  // string, which stands for no difference.
  if (!a.Loaded() || !b.Loaded()) return "screen missing";
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) {
      // The bounds are inclusive: x 540 to 635 and y 5 to 21 are skipped, x 539 is compared.
      if (x >= 540 && x <= 635 && y >= 5 && y <= 21) continue;
      if (a.At(x, y) != b.At(x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.At(x, y)) + " then " +
               std::to_string(b.At(x, y));
    }
  return "";
}

TEST(MainLoop, ClicksOnFaceEdgesAndGapsRunNothingAndExitEnds) {
  struct Case {
    const char* what;
    std::string script;
    bool ended;  // EXIT ran, so the picture after it was never taken
  };
  // A command takes a press and a release of the left button inside the face. The edge does not
  // count: x 10 and y 50 run nothing, while 11,36 is already inside.
  const Case cases[] = {
      {"left edge of EXIT", "click 10 42\n", false},
      {"bottom edge of EXIT", "click 50 50\n", false},
      {"gap between rows", "click 50 52\n", false},
      {"right of the menu at row five", "click 400 120\n", false},
      {"right button on EXIT", "rclick 50 42\n", false},
      {"held, not released", "move 50 42\npress\n", false},
      {"EXIT", "click 50 42\n", true},
      {"EXIT on its first inside pixel", "click 11 36\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    qvtest::RunResult r = qvtest::RunShell(dir,
                                           "wait 100\nvram before.vram\n" + c.script + "wait 1000\nvram after.vram\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Shows that the shell came up and followed the script; otherwise a missing second picture
    // could pass for EXIT.
    ASSERT_TRUE(dir.Exists("before.vram"));
    EXPECT_EQ(dir.Exists("after.vram"), !c.ended);
    if (!c.ended) {
      // Still running is not enough: the click must also have left no trace on the screen.
      EXPECT_EQ(DifferenceOutsideClock(qvtest::ReadScreen(dir / "before.vram"), qvtest::ReadScreen(dir / "after.vram")),
                "");
    }
  }
}

TEST(MainLoop, ReleaseDuringACommandCountsAsTheNextClick) {
  // The release of a click made while the TYPE picker is open is not taken by
  // it; a left release counted meanwhile acts where the cursor is when the loop
  // polls again. Here: CANCEL ends the picker, then the click on EXIT ends the run.
  WorkDir dir;
  // Button 5 opens the picker and button 1 is EXIT, which has to end the run before the last
  // picture is due.
  qvtest::RunResult r = qvtest::RunShell(dir, "wait 100\n" + qvtest::ClickButton(5) + "wait 200\n" +
                                                  qvtest::PickerCancel() + "wait 200\n" + qvtest::ClickButton(1) +
                                                  "wait 500\nvram after.vram\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(dir.Exists("after.vram"));
}

TEST(StartUp, RefusalsAppearOnTheTextScreenWithExitCodeZero) {
  WorkDir dir;
  qvtest::RunResult noMouse = qvtest::RunShell(dir, "wait 100\n", {{"QUORVELIXAN_NO_MOUSE", "1"}});
  EXPECT_EQ(noMouse.exitCode, 0);
  // A refusal exits with 0 like a normal run, so only the text tells them apart.
  EXPECT_NE(noMouse.output.find("Sorry - Requires mouse."), std::string::npos) << noMouse.output;
  // No display at all: the window cannot open.
  qvtest::RunResult noDisplay = qvtest::RunProgram(qvtest::BinDir() / "shell", {}, dir.path,
                                                   {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(noDisplay.exitCode, 0);
  EXPECT_NE(noDisplay.output.find("Graphics board required - Program aborted."), std::string::npos) << noDisplay.output;
}

}  // namespace

namespace {

TEST(Headless, TheSameScriptGivesTheSamePicturesByteForByte) {
  // Both runs start from the same set time. The time box is compared here as well, so the clock
  // must have moved on equally in both by the time of b.png.
  const std::string script = "clock 1995-03-02 13:05:09\nwait 300\n" + qvtest::ClickButton(5) +
                             "wait 300\nscreenshot a.png\n" + qvtest::PickerCancel() + "wait 1500\nscreenshot b.png\n";
  WorkDir first, second;
  qvtest::RunShell(first, script);
  qvtest::RunShell(second, script);
  for (const char* name : {"a.png", "b.png"}) {
    SCOPED_TRACE(name);
    // Two missing files would compare as equal.
    ASSERT_FALSE(first.Read(name).empty());
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing both PNG files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(first.Read(name) == second.Read(name));
  }
  // Guards the test itself: had the picker never opened, the two runs could still agree.
  EXPECT_TRUE(first.Read("a.png") != first.Read("b.png")) << "the picker shows in the first picture only";
}

}  // namespace
