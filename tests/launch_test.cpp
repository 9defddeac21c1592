// The file picker, TYPE and MAKE, end to end in the headless machine.
#include <gtest/gtest.h>

#include <string>

#include "machine/adapter.h"
#include "tests/harness.h"

namespace {

using qvtest::CellText;
using qvtest::ClickButton;
using qvtest::ReadScreen;
using qvtest::RunShell;
using qvtest::Screen;
using qvtest::WorkDir;

// These are pieces of script text, not actions. A test joins them with waits, key presses and
// screen dumps into one string, and nothing is clicked until RunForScreens or RunShell runs it.
const std::string kType = ClickButton(5);
const std::string kMake = ClickButton(10);

// Reads twelve cells from column 14 of a panel row and cuts the padding on the right. "NEW"
// followed by nine spaces has its last non-space at index 2, so the erase starts at 3. For a blank
// row the search returns npos, which wraps to 0 when 1 is added, and the result is the empty
// string.
std::string PanelValue(const Screen& s, int row) {
  std::string r = CellText(s, 14, row, 12);
  return r.erase(r.find_last_not_of(' ') + 1);
}

// An empty file is enough for tests that list or choose a program. Tests in which MAKE must start
// the chosen program use FakeEngine or copied engines instead.
void Touch(const WorkDir& dir, const std::string& name) { dir.Write(name, ""); }

// A program that stands in for an engine: it leaves a mark and ends with a code.
// (A shell script: where programs cannot be scripts, Windows, the test is skipped.)
#ifdef _WIN32
#define FakeEngine(dir, name, body) GTEST_SKIP() << "a shell script stands in for the engine"
#else
// The Windows variant has to be a macro: GTEST_SKIP returns from the function it stands in, so it
// must expand inside the test body itself. In a helper function it would end the helper alone and
// the test would go on.
void FakeEngine(const WorkDir& dir, const std::string& name, const std::string& body) {
  dir.Write(name, "#!/bin/sh\n" + body + "\n");
  // The mode is replaced as a whole. Without the execute bits the system would refuse to start the
  // script, and each MAKE would look like a failed run.
  qvtest::fs::permissions(dir / name, qvtest::fs::perms(0755));
}
#endif

TEST(Picker, ListsBaseNamesInByteOrderDirectoriesIncluded) {
  WorkDir dir;
  for (const char* n :
       {"M-BANDED.EXE", "J-BANDED.EXE", "m-cyclic.exe", "A-1.EXE", "NOTES.TXT", "AB-C.EXE", "M-BANDED.BAK"})
    Touch(dir, n);
  std::filesystem::create_directory(dir / "Z-DIR.EXE");
  Screen s;
  ASSERT_TRUE(qvtest::RunForScreens(dir, kType + "wait 300\nvram p.vram\n" + qvtest::PickerCancel() + "wait 300\n",
                                    {{"p.vram", &s}}));
  // The picker shows ten rows, and those past the last match read as empty strings.
  std::vector<std::string> want = {"A-1", "J-BANDED", "M-BANDED", "Z-DIR", "m-cyclic", "", "", "", "", ""};
  EXPECT_EQ(qvtest::PickerRows(s), want);
  EXPECT_EQ(CellText(s, 38, 8, 8), "        ");  // the name cell starts empty
}

// Fifteen names in a window of ten leave first rows 1 to 6, since 15 - 10 + 1 = 6. UP moves
// towards the end of the list and DOWN back to its start.
TEST(Picker, UpAndDownStepWhileHeldAndStopAtTheEnds) {
  WorkDir dir;
  for (int i = 1; i <= 15; ++i) Touch(dir, (i < 10 ? "A-0" : "A-") + std::to_string(i) + ".EXE");
  // The names a window shows when it begins at a given number. The zero padding here and in the
  // files makes byte order agree with number order; without it A-10 would sort before A-2.
  auto rowsFrom = [](int first) {
    std::vector<std::string> r;
    for (int i = first; i < first + 10; ++i) r.push_back((i < 10 ? "A-0" : "A-") + std::to_string(i));
    return r;
  };
  // A press seen before its release steps once; held, the list steps until its end.
  const std::string up = qvtest::MoveTo(qvtest::points::kUP), down = qvtest::MoveTo(qvtest::points::kDOWN);
  // One picker stays open throughout, so each step starts where the previous one stopped: the
  // single click goes from 1 to 2, the long hold from 2 to 6, and the long hold on DOWN from 6
  // back to 1. The dump after the first long release shows that letting go adds no step.
  std::string script = kType + "wait 300\n" + up + "press\nwait 1\nrelease\nwait 100\nvram once.vram\n" + up +
                       "press\nwait 300\nvram held.vram\nrelease\nwait 100\nvram up.vram\n" + down +
                       "press\nwait 300\nrelease\nwait 100\nvram down.vram\n" + qvtest::PickerCancel() + "wait 200\n";
  RunShell(dir, script);
  EXPECT_EQ(qvtest::PickerRows(ReadScreen(dir / "once.vram")), rowsFrom(2)) << "a single click steps once";
  EXPECT_EQ(qvtest::PickerRows(ReadScreen(dir / "held.vram")), rowsFrom(6)) << "the last window shows slots 6 to 15";
  EXPECT_EQ(qvtest::PickerRows(ReadScreen(dir / "up.vram")), rowsFrom(6));
  EXPECT_EQ(qvtest::PickerRows(ReadScreen(dir / "down.vram")), rowsFrom(1));
}

// Each case gets a fresh folder holding one program, so row 0 is M-BANDED. The name that TYPE
// reports, or the type on the panel, reveals which answer the picker gave.
TEST(Picker, AnswersAsTheLastActionWantsThem) {
  struct Case {
    const char* what;
    std::string actions;
    std::string message;  // what TYPE says about the answer, "" when it found the program
  };
  const std::string row0 = qvtest::PickerRow(0), box = qvtest::PickerNameBox();
  // In C++ source the double backslash is one character, so a/b\c is typed and losing both
  // separators leaves ABC. Esc in the name box also discards the row chosen before it, which is
  // why the message has nothing before .EXE.
  const Case cases[] = {
      {"typed in lower case comes back in upper case", box + "wait 50\ntype my-pic\nkey Enter\nwait 50\n",
       "MY-PIC.EXE not found."},
      {"path separators are refused", box + "wait 50\ntype a/b\\c\nkey Enter\nwait 50\n", "ABC.EXE not found."},
      {"typing, then a row: the row wins", box + "wait 50\ntype zz\nkey Enter\nwait 50\n" + row0 + "wait 50\n", ""},
      {"a row, then typing: the typed name wins", row0 + "wait 50\n" + box + "wait 50\ntype zz\nkey Enter\nwait 50\n",
       "ZZ.EXE not found."},
      {"Esc while typing, then ENTER: the empty name", row0 + "wait 50\n" + box + "wait 50\ntype q\nkey Esc\nwait 50\n",
       ".EXE not found."},
      {"only eight characters are taken", box + "wait 50\ntype abcdefghij\nkey Enter\nwait 50\n",
       "ABCDEFGH.EXE not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    Touch(dir, "M-BANDED.EXE");
    Screen msg, end;
    // Two dumps are needed: the message must be read while it is on the screen, and the panel
    // after it has gone.
    ASSERT_TRUE(qvtest::RunForScreens(dir,
                                      kType + "wait 300\n" + c.actions + qvtest::PickerEnter() +
                                          "wait 500\nvram msg.vram\n" + qvtest::WaitPastMessage() + "vram end.vram\n",
                                      {{"msg.vram", &msg}, {"end.vram", &end}}));
    // Row 15 of the panel holds the type and row 13 the state. A name that is not found must leave
    // row 15 at NONE, its value at the start.
    if (c.message.empty()) {
      EXPECT_EQ(PanelValue(end, 15), "M-BANDED");
      EXPECT_EQ(PanelValue(end, 13), "NEW");
    } else {
      EXPECT_EQ(qvtest::MessageTitle(msg), "ERROR:");
      EXPECT_EQ(qvtest::MessageLine(msg), c.message);
      EXPECT_EQ(PanelValue(end, 15), "NONE") << "the previous type stays";
    }
  }
}

// One script opens the picker twice, first to leave it without a choice and then to choose row 0.
// The first comparison starts at y = 22 to pass over the running clock.
TEST(Type, CancelledFoundAndTheClearedPictureArea) {
  WorkDir dir;
  Touch(dir, "M-BANDED.EXE");
  qvtest::fs::permissions(dir / "M-BANDED.EXE", qvtest::fs::perms(0444));  // a read-only program is still there
  // The clock is set first because the panel shows the date on which the type was chosen, and the
  // test expects a fixed 12/22/2026 there.
  std::string script = "clock 2026-12-22 10:00:00\nwait 200\nvram start.vram\n" + kType + "wait 300\n" +
                       qvtest::PickerEnter() + "wait 300\nvram cancelled.vram\n" + kType + "wait 300\n" +
                       qvtest::PickerRow(0) + "wait 50\n" + qvtest::PickerEnter() + "wait 300\nvram found.vram\n";
  Screen start, cancelled, found;
  ASSERT_TRUE(qvtest::RunForScreens(dir, script,
                                    {{"start.vram", &start}, {"cancelled.vram", &cancelled}, {"found.vram", &found}}));
  // ENTER at once answers CANCEL: the screen is as it was, clock aside.
  for (int y = 22; y < 350; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(cancelled.At(x, y), start.At(x, y)) << x << "," << y;
  EXPECT_EQ(PanelValue(found, 13), "NEW");
  EXPECT_EQ(PanelValue(found, 14), "12/22/2026");
  EXPECT_EQ(PanelValue(found, 15), "M-BANDED");
  // The PictureArea and the row below it are blank; the banner is gone.
  for (int y = 35; y <= 326; ++y)
    for (int x = 240; x <= 630; ++x) ASSERT_EQ(found.At(x, y), 0) << x << "," << y;
  EXPECT_EQ(found.At(634, 200), 15) << "the frame stays";
}

// The missing file shows that the check for a type comes before the parameter file is written.
TEST(Make, WithoutATypeTouchesNothing) {
  WorkDir dir;
  Screen msg;
  ASSERT_TRUE(qvtest::RunForScreens(dir, kMake + "wait 500\nvram msg.vram\n" + qvtest::WaitPastMessage(),
                                    {{"msg.vram", &msg}}));
  EXPECT_EQ(qvtest::MessageLine(msg), "First select a type.");
  EXPECT_FALSE(dir.Exists("Fractal.dat"));
}

// Script text that chooses the first entry in the picker, so the program a test wants must sort
// first in its folder. The click on the row has to precede ENTER, which would otherwise answer
// CANCEL.
std::string TypeFirst() {
  return kType + "wait 300\n" + qvtest::PickerRow(0) + "wait 50\n" + qvtest::PickerEnter() + "wait 300\n";
}

// The script uses names without a folder, so a copy in seen.dat proves two things at once: the
// program ran in the work folder, and Fractal.dat was complete before it started.
TEST(Make, WritesTheParameterFileAndRunsTheProgramInTheCurrentFolder) {
  WorkDir dir;
  FakeEngine(dir, "M-BANDED.EXE", "cp Fractal.dat seen.dat; exit 0");
  Screen after;
  ASSERT_TRUE(qvtest::RunForScreens(dir, TypeFirst() + kMake + "wait 500\nvram after.vram\nwait 500\n",
                                    {{"after.vram", &after}}));
  // The comparison is byte for byte. It holds the CR LF line ends and the blank that takes the
  // sign's place before non-negative reals; the whole number 48 has no such blank.
  EXPECT_EQ(dir.Read("seen.dat"),
            "-5.00000000000000E+0000\r\n 5.00000000000000E+0000\r\n-5.00000000000000E+0000\r\n"
            " 5.00000000000000E+0000\r\n48\r\n 0.00000000000000E+0000\r\n 0.00000000000000E+0000\r\n");
  EXPECT_EQ(qvtest::MessageLine(after), "") << "no failure message";
  EXPECT_EQ(PanelValue(after, 17), "48");
  EXPECT_EQ(after.At(105, 243), 0) << "the clock icon is gone with the redrawn panel";
}

// Failure is judged by how the process ends, not by what it drew: a script that exits with 0 and
// draws nothing is a success. In the last case the first MAKE succeeds while the script deletes
// its own file, and the second MAKE finds nothing to start.
TEST(Make, ReportsARunThatFailed) {
  struct Case {
    const char* what;
    std::string body;
    int makes;  // the message of the last MAKE counts
    bool failed;
  };
  const Case cases[] = {
      {"a non-zero exit code", "exit 3", 1, true},
      {"ended by a signal", "kill -9 $$", 1, true},
      {"stopped early but well", "exit 0", 1, false},
      {"the program is gone since TYPE", "rm -f M-BANDED.EXE; exit 0", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    FakeEngine(dir, "M-BANDED.EXE", c.body);
    std::string script = TypeFirst();
    // Runs the MAKEs before the one that counts. With makes = 1 the loop adds nothing; with 2 it
    // adds one MAKE and the wait that clears the screen for the next.
    for (int i = 1; i < c.makes; ++i) script += kMake + qvtest::WaitPastMessage();
    Screen msg;
    ASSERT_TRUE(qvtest::RunForScreens(dir, script + kMake + "wait 500\nvram msg.vram\n" + qvtest::WaitPastMessage(),
                                      {{"msg.vram", &msg}}));
    EXPECT_EQ(qvtest::MessageLine(msg), c.failed ? "M-BANDED.EXE failed." : "");
  }
}

// The engine would leave ran.txt behind, so its absence proves that MAKE stopped before starting
// it. The exit code and the later dump show that the shell went on with its script.
TEST(Make, AParameterFileThatCannotBeWrittenStopsTheRunOnly) {
  WorkDir dir;
  FakeEngine(dir, "M-BANDED.EXE", "echo ran > ran.txt");
  qvtest::RunResult r = RunShell(dir,
                                 TypeFirst() + kMake + "wait 500\nvram msg.vram\n" + qvtest::WaitPastMessage() +
                                     "vram end.vram\n",
                                 {{"QUORVELIXAN_FAULTS", "create:1:101"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(qvtest::MessageLine(ReadScreen(dir / "msg.vram")), "Fractal.dat not saved.");
  EXPECT_FALSE(dir.Exists("ran.txt")) << "the engine is not started";
  EXPECT_TRUE(ReadScreen(dir / "end.vram").Loaded()) << "the shell carries on";
}

}  // namespace

namespace {

// The start view's PictureArea that MAKE leaves on the shell's screen.
Screen MakeStartView(const WorkDir& dir, const std::string& engine, const std::string& before = "") {
  // The engine must be in the folder before the shell runs, because TypeFirst picks it from the
  // list. The text in before goes between TYPE and MAKE.
  dir.CopyEngines({engine});
  RunShell(dir, TypeFirst() + before + kMake + "wait 200\nvram make.vram\n");
  return ReadScreen(dir / "make.vram");
}

TEST(MakeWithTheEngines, DrawsThePictureTheEngineDrawsForTheView) {
  WorkDir dir;
  Screen s = MakeStartView(dir, "M-BANDED");
  ASSERT_TRUE(s.Loaded());
  // Points worked by hand for the start view, detail 48, banded (band width 4):
  // c = 0 and c = -1 never escape (colour 11); c = -5 - 5i escapes after one
  // update and c = 2 after two (counts 2 and 3: colour 0).
  EXPECT_EQ(s.At(435, 180), 11);
  // The area spans x 240 to 630 and y 35 to 325 for -5 to 5 on both axes. So x = 396 gives -5 +
  // 156 * 10 / 390 = -1, x = 513 gives 2, and y = 180 is the middle, 0.
  EXPECT_EQ(s.At(396, 180), 11);
  EXPECT_EQ(s.At(240, 35), 0);
  EXPECT_EQ(s.At(513, 180), 0);
  // The same engine on its own, on a screen of this test's, from the same file.
  ASSERT_TRUE(dir.Exists("Fractal.dat"));
  // The page is filled with 15 first, so that a pixel the engine fails to draw stands out against
  // the shell's picture instead of matching a leftover 0.
  machine::Adapter& a = machine::TheAdapter();
  for (auto& row : a.pages[0])
    for (uint8_t& p : row) p = 15;
  // The child gets this process's value of the screen variable, so it draws on the page compared
  // below. It runs in the same folder and thus reads the Fractal.dat that MAKE left there.
  qvtest::RunResult alone = qvtest::RunProgram(dir / "M-BANDED.EXE", {}, dir.path,
                                               {{machine::kScreenVariable, std::getenv(machine::kScreenVariable)}});
  ASSERT_EQ(alone.exitCode, 0) << alone.output;
  for (int y = 35; y <= 325; ++y)
    for (int x = 240; x <= 630; ++x) ASSERT_EQ(s.At(x, y), a.pages[0][y][x]) << x << "," << y;
}

// The key is queued before the click on MAKE, so it is already waiting when the engine starts.
// Equal pictures then show that neither the shell nor the engine touched the area.
TEST(MakeWithTheEngines, EscQueuedBeforeMakeLeavesThePictureAreaUntouched) {
  WorkDir dir;
  // A first picture at detail 48, then detail 24 and a MAKE that meets Esc at once.
  std::string detail24 = ClickButton(9) + "wait 300\n" + qvtest::PickerRow(0) + "wait 50\n" + qvtest::PickerEnter() +
                         "wait 300\n";
  dir.CopyEngines({"M-BANDED"});
  Screen first, second;
  ASSERT_TRUE(qvtest::RunForScreens(dir,
                                    TypeFirst() + kMake + "wait 200\nvram first.vram\n" + detail24 + "key Esc\n" +
                                        kMake + "wait 200\nvram second.vram\n",
                                    {{"first.vram", &first}, {"second.vram", &second}}));
  // Proves that the new detail was really set; otherwise the second MAKE would ask for the same
  // picture, and equality below would say nothing.
  EXPECT_EQ(PanelValue(second, 17), "24");
  for (int y = 35; y <= 325; ++y)
    for (int x = 240; x <= 630; ++x) ASSERT_EQ(second.At(x, y), first.At(x, y)) << x << "," << y;
  // No failure message either: it would stand in the PictureArea.
}

}  // namespace
