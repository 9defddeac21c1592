// SIZE end to end: the view that each tool leaves, read back from the parameter
// file that MAKE writes; the live values on the panel; the rubber band and the
// frame that ZOOM-IN leaves on the picture.
#include <gtest/gtest.h>

#include "tests/harness.h"
#include "tests/picker_script.h"

namespace {

using namespace pickertest;
using qvtest::CellText;
using qvtest::Screen;
using qvtest::WorkDir;

// The plane values, worked from x = XStart + (column - 240) (XStop - XStart) / 390
// and y = YStart + (row - 35) (YStop - YStart) / 290 with the start view -5 .. 5:
// x = -5 + (column - 240) / 39, y = -5 + (row - 35) / 29.
constexpr long double kCol241 = -4.974358974358974L;  // -194/39
// For column 300, (300 - 240) / 39 = 20/13 and -5 + 20/13 = -45/13. These constants hold only for
// points picked in the start view; once zoomed in, the same column stands for another value.
constexpr long double kCol300 = -3.461538461538462L;  // -45/13
constexpr long double kCol330 = -2.692307692307692L;  // -35/13
constexpr long double kCol520 = 2.179487179487179L;   // 85/39
constexpr long double kCol600 = 4.230769230769231L;   // 55/13
constexpr long double kRow60 = -4.137931034482759L;   // -120/29
constexpr long double kRow100 = -2.758620689655172L;  // -80/29
constexpr long double kRow250 = 2.413793103448276L;   // 70/29
constexpr long double kRow300 = 4.137931034482759L;   // 120/29

// ENTER is let go before the pointer moves, so the first corner is the centre, column 435 and row
// 180, which is 0, 0 in the start view. The click at column 630, row 325 is the far corner, 5, 5.
std::string ZoomInFromCentre() {
  return Command(kSize) + Row(kZoomInRow) + EnterLetGo() + Move(630, 325) + Wait(50) + Click(630, 325) + Wait(200);
}

// The type is chosen before the steps because MAKE needs one, and MAKE comes last so that the file
// holds the view the steps left. The checks are EXPECT, since ASSERT cannot be used in a function
// that returns a value; without a readable file the caller gets a view of zeros and ok false.
Parameters RunAndMake(const WorkDir& dir, const std::string& steps) {
  AddStandInEngine(dir);
  qvtest::RunResult r = qvtest::RunShell(dir, ChooseType() + steps + Make());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(QvxFiles(dir).empty()) << "placeholders left behind";
  Parameters p = ReadParameters(dir);
  EXPECT_TRUE(p.ok) << "no parameter file";
  return p;
}

TEST(SizeTools, LeaveTheViewAsPicked) {
  struct Case {
    const char* what;
    std::string steps;
    View want;
  };
  // A pivot is mapped through the view in force, not the start view. Pushed past the corner after
  // a zoom, it takes that view's XStart and YStop. In the mirrored view the centre is halfway from
  // 55/13 to -45/13, which is 5/13, and halfway between 120/29 and -120/29, which is 0. Where
  // nothing sets a pivot, 0, 0 is expected.
  const Case cases[] = {
      {"ZOOM-IN with ENTER let go at once takes the centre as its first corner",
       ZoomInFromCentre(),
       {0, 5, 0, 5, 0, 0}},
      {"ZOOM-IN with ENTER held to the first corner",
       ZoomIn(241, 100, 520, 250),
       {kCol241, kCol520, kRow100, kRow250, 0, 0}},
      {"ZOOM-IN from right to left and upwards mirrors the view",
       ZoomIn(600, 300, 300, 60),
       {kCol600, kCol300, kRow300, kRow60, 0, 0}},
      {"ZOOM-IN of no width", ZoomIn(300, 100, 300, 250), {kCol300, kCol300, kRow100, kRow250, 0, 0}},
      {"ZOOM-IN typed into the name box is the entry",
       Command(kSize) + TypedAnswer("zoom-in", EnterLetGo()) + Move(630, 325) + Wait(50) + Click(630, 325) + Wait(200),
       {0, 5, 0, 5, 0, 0}},
      {"PIVOT pushed past the bottom-left corner is column 240, row 325: XStart and YStop",
       ZoomIn(241, 100, 520, 250) + Pivot(100, 349),
       {kCol241, kCol520, kRow100, kRow250, kCol241, kRow250}},
      {"PIVOT with ENTER let go at once takes the centre of a mirrored view",
       ZoomIn(600, 300, 300, 60) + Command(kSize) + Row(kPivotRow) + EnterLetGo() + Wait(200),
       {kCol600, kCol300, kRow300, kRow60, 0.3846153846153846L /* 5/13 */, 0}},
      {"ZOOM-OUT gives the full window back and keeps the pivot",
       Pivot(330, 100) + ZoomIn(241, 100, 520, 250) + Command(kSize) + Row(kZoomOutRow) + qvtest::PickerEnter() +
           Wait(200),
       {-5, 5, -5, 5, kCol330, kRow100}},
      {"QUERY stores nothing",
       ZoomIn(241, 100, 520, 250) + Command(kSize) + Row(kQueryRow) + EnterHeld() + LetGoAt(300, 60) + Wait(200),
       {kCol241, kCol520, kRow100, kRow250, 0, 0}},
      {"CANCEL changes nothing",
       ZoomIn(241, 100, 520, 250) + Command(kSize) + qvtest::PickerCancel() + Wait(200),
       {kCol241, kCol520, kRow100, kRow250, 0, 0}},
      {"a typed name that is no entry runs no tool",
       ZoomIn(241, 100, 520, 250) + Command(kSize) + TypedAnswer("ZOOM") + Wait(200),
       {kCol241, kCol520, kRow100, kRow250, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    Parameters p = RunAndMake(dir, c.steps);
    ExpectView(p.view, c.want);
  }
}

// The centre of the start view and its far edges map exactly, not merely closely:
// the mapping is evaluated in extended precision in the order that makes them so.
TEST(SizeTools, StartViewCentreAndEdgesAreExact) {
  // The comparisons below use EXPECT_EQ instead of ExpectView, whose tolerance would hide a
  // last-digit error. 0 and 5 have exact decimal and binary forms, so the 15 digits of the file
  // add no rounding of their own.
  WorkDir dir;
  // The pointer pushed past the bottom-right corner stops at column 630, row 325.
  Parameters p = RunAndMake(dir, Pivot(639, 349) + ZoomInFromCentre());
  EXPECT_EQ(p.view.xPivot, 5.0L);
  EXPECT_EQ(p.view.yPivot, 5.0L);
  EXPECT_EQ(p.view.xStart, 0.0L);
  EXPECT_EQ(p.view.yStart, 0.0L);
  EXPECT_EQ(p.view.xStop, 5.0L);
  EXPECT_EQ(p.view.yStop, 5.0L);
}

// The corners may come in any order and the bounds are inclusive. A corner pixel lies on a column
// and on a row but counts once, so the band test expects it to be flipped once, not flipped back
// by a second pass.
bool OnOutline(int x, int y, int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  bool onColumn = (x == x1 || x == x2) && y1 <= y && y <= y2;
  bool onRow = (y == y1 || y == y2) && x1 <= x && x <= x2;
  return onColumn || onRow;
}

// The row is added to each message because a failure here reports this helper's line, not the
// caller's. The colour starts at -1 so that one never filled in cannot match.
void ExpectLine(const Screen& s, int row, const std::string& text, int color) {
  int got = -1;
  EXPECT_EQ(qvtest::PanelText(s, row, text.size(), &got), text) << "row " << row;
  EXPECT_EQ(got, color) << "row " << row;
}

TEST(SizeTools, ZoomInShowsLiveValuesTheRubberBandAndTheFrame) {
  WorkDir dir;
  // ENTER stays held while the pointer goes to the first corner, so the first picture shows that
  // corner still live. The release fixes it, the second picture is taken before the click that
  // fixes the other corner, and the last one after the tool has ended.
  std::string script = Wait(200) + "vram before.vram\n" + Command(kSize) + Row(kZoomInRow) + EnterHeld() +
                       Move(241, 100) + Wait(50) + "vram first.vram\n" + "release\n" + Wait(50) + Move(520, 250) +
                       Wait(50) + "vram band.vram\n" + Click(520, 250) + Wait(200) + "vram after.vram\n";
  Screen before, first, band, after;
  ASSERT_TRUE(qvtest::RunForScreens(
      dir, script, {{"before.vram", &before}, {"first.vram", &first}, {"band.vram", &band}, {"after.vram", &after}}));

  {
    SCOPED_TRACE("first corner: live in white");
    // Column 241 gives -5 + 1/39 = -4.97435897 and row 100 gives -80/29 = -2.75862069. The stop
    // values are not being read yet, so they keep the panel's colour 12. A positive number has a
    // blank where the minus sign would stand.
    ExpectLine(first, 18, "X start -- -4.97435897", 15);
    ExpectLine(first, 20, "Y start -- -2.75862069", 15);
    ExpectLine(first, 19, "X stop ---  5.00000000", 12);
  }
  {
    SCOPED_TRACE("second corner: the first one fixed in the panel's colour, the second live");
    ExpectLine(band, 18, "X start -- -4.97435897", 12);
    ExpectLine(band, 20, "Y start -- -2.75862069", 12);
    ExpectLine(band, 19, "X stop ---  2.17948718", 15);
    ExpectLine(band, 21, "Y stop ---  2.41379310", 15);
  }
  {
    SCOPED_TRACE("afterwards: the panel redrawn with the new view");
    ExpectLine(after, 18, "X start -- -4.97435897", 12);
    ExpectLine(after, 19, "X stop ---  2.17948718", 12);
    ExpectLine(after, 20, "Y start -- -2.75862069", 12);
    ExpectLine(after, 21, "Y stop ---  2.41379310", 12);
  }

  // The band flips the picture's colours along its outline and touches nothing
  // else; afterwards the frame is a white outline ringed by a black one, and
  // every other pixel of the picture is as it was.
  int bandWrong = 0, afterWrong = 0;
  // The scan goes two pixels beyond columns 240 to 630 and rows 35 to 325 on each side, so that
  // drawing that spills over the edge is caught as well.
  for (int y = 33; y <= 327; ++y)
    for (int x = 238; x <= 632; ++x) {
      int was = before.At(x, y);
      // XOR with 15 inverts all four colour bits, so 0 turns into 15 and 12 into 3.
      int inBand = OnOutline(x, y, 241, 100, 520, 250) ? (was ^ 15) : was;
      // The counter goes up only on a mismatch, because && stops before it otherwise. Every wrong
      // pixel is counted, but only the first five are reported one by one.
      if (band.At(x, y) != inBand && bandWrong++ < 5) ADD_FAILURE() << "band at " << x << "," << y;
      // The black ring lies one pixel outside the white outline, from 240, 99 to 521, 251. Pixels
      // inside the frame must also match the picture taken before.
      int left = OnOutline(x, y, 241, 100, 520, 250) ? 15 : OnOutline(x, y, 240, 99, 521, 251) ? 0 : was;
      if (after.At(x, y) != left && afterWrong++ < 5) ADD_FAILURE() << "after at " << x << "," << y;
    }
  EXPECT_EQ(bandWrong, 0);
  EXPECT_EQ(afterWrong, 0);
}

TEST(SizeTools, QueryShowsThePointOnThePivotRows) {
  WorkDir dir;
  // The picture is taken with ENTER still held, while QUERY is following the pointer. Row 35 is
  // the top edge, hence exactly -5. After the release both rows must show the pivot again, still 0
  // because QUERY stores nothing.
  std::string script = Command(kSize) + Row(kQueryRow) + EnterHeld() + Move(241, 35) + Wait(50) + "vram query.vram\n" +
                       "release\n" + Wait(200) + "vram after.vram\n";
  Screen query, after;
  ASSERT_TRUE(qvtest::RunForScreens(dir, script, {{"query.vram", &query}, {"after.vram", &after}}));
  ExpectLine(query, 22, "X query -- -4.97435897", 15);
  ExpectLine(query, 23, "Y query -- -5.00000000", 15);
  ExpectLine(after, 22, "X pivot --  0.00000000", 12);
  ExpectLine(after, 23, "Y pivot --  0.00000000", 12);
}

// KEYBOARD's six answers: text typed and Enter, "" for Enter at once, or Esc.
std::string Answers(const std::vector<std::string>& answers) {
  std::string keys;
  for (const std::string& a : answers) {
    // The text "Esc" stands for the key, so it cannot be used as a typed answer.
    if (a == "Esc") keys += "key Esc\n";
    else if (a.empty()) keys += "key Enter\n";
    else keys += "type " + a + "\nkey Enter\n";
  }
  return keys;
}

TEST(SizeTools, KeyboardTakesSixTypedValues) {
  // A view of the mouse tools first, so that every value left alone shows.
  const std::string prelude = Pivot(330, 100) + ZoomIn(241, 100, 520, 250);
  const std::string keyboard = Command(kSize) + Row(kKeyboardRow) + qvtest::PickerEnter() + Wait(50);
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    View want;
  };
  // The answers go in the order XStart, XStop, YStart, YStop, XPivot, YPivot. A text must be a
  // number as a whole: "1,5" gives 0, not 1. Clamping applies to what can be read, so 1E4932
  // becomes 5, but 1E4998 is beyond even the extended range and gives 0. Start may end up above
  // stop, as with 12 and -7.25, which leave 5 and -5.
  const Case cases[] = {
      {"Esc at every prompt changes nothing",
       {"Esc", "Esc", "Esc", "Esc", "Esc", "Esc"},
       {kCol241, kCol520, kRow100, kRow250, kCol330, kRow100}},
      {"Enter at once sets each value to 0", {"", "", "", "", "", ""}, {0, 0, 0, 0, 0, 0}},
      {"values beyond the full window are clamped to -5 and 5; Esc skips one",
       {"12", "-7.25", "Esc", ".5", "1.25E-1", "-5.0001"},
       {5, -5, kRow100, 0.5L, 0.125L, -5}},
      {"texts that are no numbers give 0",
       {"abc", "1,5", "-", "Esc", "Esc", "Esc"},
       {0, 0, 0, kRow250, kCol330, kRow100}},
      {"values beyond the double range but inside the extended one are clamped too",
       {"1E400", "-1E400", "1E4932", "-1E4932", "1E4998", "-1e-400"},
       {5, -5, 5, -5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    // Each case needs exactly six answers: with fewer, a prompt would still be waiting when MAKE
    // is clicked.
    Parameters p = RunAndMake(dir, prelude + keyboard + Answers(c.answers) + Wait(200));
    ExpectView(p.view, c.want);
  }
}

TEST(SizeTools, KeyboardPromptsOnThePanelRows) {
  WorkDir dir;
  // Two answers are given before the picture, so the third prompt is waiting in it; the other four
  // close the tool.
  std::string script = Command(kSize) + Row(kKeyboardRow) + qvtest::PickerEnter() + Wait(50) + Answers({"12", "Esc"}) +
                       Wait(50) + "vram prompt.vram\n" + Answers({"Esc", "Esc", "Esc", "Esc"}) + Wait(200) +
                       "vram after.vram\n";
  Screen prompt, after;
  ASSERT_TRUE(qvtest::RunForScreens(dir, script, {{"prompt.vram", &prompt}, {"after.vram", &after}}));
  // Answered, skipped, waiting, not yet asked.
  ExpectLine(prompt, 18, "X start --  12", 15);
  ExpectLine(prompt, 19, "X stop --- ", 15);
  // The line check above covers the label only. These cells must be blank too, which shows that
  // the old 5.00000000 was wiped for the prompt and that Esc does not put it back at once.
  EXPECT_EQ(CellText(prompt, 14, 19, 12), std::string(12, ' '));
  ExpectLine(prompt, 20, "Y start -- ", 15);
  EXPECT_EQ(CellText(prompt, 14, 20, 12), std::string(12, ' '));
  // A row whose turn has not come keeps its old value in the panel's colour.
  ExpectLine(prompt, 21, "Y stop ---  5.00000000", 12);
  // The panel is redrawn even when only Esc was given after the first value.
  ExpectLine(after, 18, "X start --  5.00000000", 12);
  // The typed 12 was clamped to 5 and XStop was skipped at 5, so both lines show the same number.
  ExpectLine(after, 19, "X stop ---  5.00000000", 12);
  ExpectLine(after, 23, "Y pivot --  0.00000000", 12);
}

}  // namespace
