// The submenus of SIZE and DETAIL: their entries as the picker lists them, the
// placeholder files gone afterwards, a user's own .QVX files never touched, and a
// menu that cannot be made.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/harness.h"
#include "tests/picker_script.h"

namespace {

using namespace pickertest;
using qvtest::CellText;
using qvtest::Screen;
using qvtest::WorkDir;

using Rows = std::vector<std::string>;
const Rows kToolRows = {"KEYBOARD", "PIVOT", "QUERY", "ZOOM-IN", "ZOOM-OUT", "", "", "", "", ""};
const Rows kDetailRows = {"024", "048", "096", "192", "288", "384", "480", "576", "672", "768"};

TEST(PlaceholderMenus, ListTheirEntriesAndLeaveNoFileBehind) {
  struct Case {
    const char* what;
    int button;
    std::string answer;
    Rows rows;
  };
  const Case cases[] = {
      {"SIZE cancelled", kSize, qvtest::PickerCancel(), kToolRows},
      {"SIZE after its tool", kSize, Row(kZoomOutRow) + qvtest::PickerEnter(), kToolRows},
      {"SIZE with an answer that is no entry", kSize, TypedAnswer("NOTES"), kToolRows},
      {"DETAIL cancelled", kDetail, qvtest::PickerCancel(), kDetailRows},
      {"DETAIL after its choice", kDetail, Row(3) + qvtest::PickerEnter(), kDetailRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    Screen list;
    ASSERT_TRUE(qvtest::RunForScreens(dir, Command(c.button) + "vram list.vram\n" + c.answer + Wait(3000),
                                      {{"list.vram", &list}}));
    EXPECT_EQ(qvtest::PickerRows(list), c.rows);
    EXPECT_TRUE(QvxFiles(dir).empty());
  }
}

TEST(PlaceholderMenus, AUsersQvxFileIsListedInBothAndKept) {
  WorkDir dir;
  const std::string notes = "Julia sets to try:\r\n-0.8 0.156\r\n";
  dir.Write("NOTES.QVX", notes);
  std::string script = Command(kSize) + "vram size.vram\n" + Row(1) + qvtest::PickerEnter() + Wait(200) +
                       Command(kDetail) + qvtest::PickerUp() + Wait(50) + "vram detail.vram\n" + Row(9) +
                       qvtest::PickerEnter() + PictureDuringBox("box.vram") + "vram after.vram\n";
  Screen size, detail, box, after;
  ASSERT_TRUE(qvtest::RunForScreens(
      dir, script, {{"size.vram", &size}, {"detail.vram", &detail}, {"box.vram", &box}, {"after.vram", &after}}));
  EXPECT_EQ(qvtest::PickerRows(size),
            (Rows{"KEYBOARD", "NOTES", "PIVOT", "QUERY", "ZOOM-IN", "ZOOM-OUT", "", "", "", ""}));
  // Eleven entries: UP moves the window to slots 2 to 11.
  EXPECT_EQ(qvtest::PickerRows(detail), (Rows{"048", "096", "192", "288", "384", "480", "576", "672", "768", "NOTES"}));
  // NOTES runs no tool in SIZE and is no number for DETAIL.
  EXPECT_EQ(qvtest::PanelText(after, 18, 22), "X start -- -5.00000000");
  EXPECT_EQ(qvtest::MessageTitle(box), "NOTICE:");
  EXPECT_EQ(qvtest::PanelText(after, 17, 14), "Detail --- 48 ");
  EXPECT_EQ(dir.Read("NOTES.QVX"), notes);
  EXPECT_EQ(QvxFiles(dir), (std::vector<std::string>{"NOTES.QVX"}));
}

// A file of the user's that carries an entry's name, in any letter case, stands in
// for the entry: it still works as the entry, and it keeps its bytes and stays.
TEST(PlaceholderMenus, AUsersFileOfAnEntrysNameKeepsItsBytes) {
  const std::string bytes = std::string("not a placeholder\r\n") + '\0' + "\x1a";
  const std::string zoomFromCentre = EnterLetGo() + Move(630, 325) + Wait(50) + Click(630, 325) + Wait(200);
  struct Case {
    const char* what;
    const char* file;
    int button;
    std::string answer;
    int panelRow;
    const char* panelLine;
  };
  const Case cases[] = {
      {"ZOOM-IN.QVX", "ZOOM-IN.QVX", kSize, Row(kZoomInRow) + zoomFromCentre, 18, "X start --  0.00000000"},
      // Lower case sorts after upper case: the entry comes last.
      {"zoom-in.qvx", "zoom-in.qvx", kSize, Row(4) + zoomFromCentre, 18, "X start --  0.00000000"},
      {"096.QVX", "096.QVX", kDetail, Row(2) + qvtest::PickerEnter() + Wait(200), 17, "Detail --- 96 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    dir.Write(c.file, bytes);
    Screen after;
    ASSERT_TRUE(qvtest::RunForScreens(dir, Command(c.button) + c.answer + "vram after.vram\n",
                                      {{"after.vram", &after}}));
    EXPECT_EQ(qvtest::PanelText(after, c.panelRow, std::string(c.panelLine).size()), c.panelLine);
    EXPECT_EQ(dir.Read(c.file), bytes);
    EXPECT_EQ(QvxFiles(dir), (std::vector<std::string>{c.file}));
  }
}

// The n-th file created in the run fails: the menu does not open, what the
// attempt made is removed, and the shell goes on (a later DETAIL works).
TEST(PlaceholderMenus, AMenuThatCannotBeMadeLeavesNothingAndTheShellGoesOn) {
  struct Case {
    const char* what;
    int button;
    const char* faults;
    const char* usersFile;  // already there, so not created by the menu
  };
  const Case cases[] = {
      {"SIZE, its third file", kSize, "create:3:5", nullptr},
      {"SIZE, its third file after a user's ZOOM-IN.QVX", kSize, "create:3:5", "ZOOM-IN.QVX"},
      {"DETAIL, its last file", kDetail, "create:10:5", nullptr},
      {"DETAIL, its first file", kDetail, "create:1:5", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    if (c.usersFile) dir.Write(c.usersFile, "mine\n");
    std::string script = Wait(100) + "vram before.vram\n" + qvtest::ClickButton(c.button) +
                         PictureDuringBox("box.vram") + "vram after.vram\n" + Command(kDetail) + Row(9) +
                         qvtest::PickerEnter() + Wait(200) + "vram later.vram\n";
    Screen before, box, after, later;
    ASSERT_TRUE(qvtest::RunForScreens(
        dir, script, {{"before.vram", &before}, {"box.vram", &box}, {"after.vram", &after}, {"later.vram", &later}},
        {{"QUORVELIXAN_FAULTS", c.faults}}));
    EXPECT_EQ(qvtest::MessageTitle(box), "ERROR:");
    EXPECT_EQ(qvtest::MessageLine(box), "Cannot open the menu.");
    // No picker came up behind the message, and nothing of the box is left: below
    // the title band, where the clock runs on, the screen is as before.
    EXPECT_TRUE(std::equal(before.pixels.begin() + 27 * 640, before.pixels.end(), after.pixels.begin() + 27 * 640));
    EXPECT_EQ(qvtest::PanelText(later, 17, 15), "Detail --- 768 ");
    if (c.usersFile) {
      EXPECT_EQ(dir.Read(c.usersFile), "mine\n");
      EXPECT_EQ(QvxFiles(dir), (std::vector<std::string>{c.usersFile}));
    } else {
      EXPECT_TRUE(QvxFiles(dir).empty());
    }
  }
}

// A placeholder that cannot be removed does not end the shell (a message stands
// where the error stop was): the user is told, the file stays the shell's own and
// goes with the set's next removal.
TEST(PlaceholderMenus, AFailedRemovalIsToldAndMendedLater) {
  WorkDir dir;
  qvtest::Screen message, after;  // the shell carries on after the message
  ASSERT_TRUE(qvtest::RunForScreens(dir,
                                    Command(kDetail) + qvtest::PickerCancel() + "wait 500\nvram message.vram\n" +
                                        Wait(3000) + "vram between.vram\n" + Command(kDetail) + qvtest::PickerCancel() +
                                        Wait(500) + "vram after.vram\n",
                                    {{"message.vram", &message}, {"after.vram", &after}},
                                    {{"QUORVELIXAN_FAULTS", "erase:1:5"}}));
  EXPECT_EQ(qvtest::MessageTitle(message), "ERROR:");
  EXPECT_EQ(qvtest::MessageLine(message), "Cannot close the menu.");
  EXPECT_TRUE(QvxFiles(dir).empty()) << "the left-over file went with the next removal";
}

// The shell ending while a submenu is open (here the script runs out, as when the
// window is closed) removes what the submenu made, and only that.
TEST(PlaceholderMenus, EndingWithAMenuOpenLeavesOnlyTheUsersFiles) {
  struct Case {
    const char* what;
    int button;
    const char* usersFile;
  };
  const Case cases[] = {
      {"SIZE", kSize, nullptr},
      {"DETAIL with a user's 048.QVX", kDetail, "048.QVX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    if (c.usersFile) dir.Write(c.usersFile, "mine\n");
    qvtest::RunResult r = qvtest::RunShell(dir, Command(c.button));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    if (c.usersFile) {
      EXPECT_EQ(dir.Read(c.usersFile), "mine\n");
      EXPECT_EQ(QvxFiles(dir), (std::vector<std::string>{c.usersFile}));
    } else {
      EXPECT_TRUE(QvxFiles(dir).empty());
    }
  }
}

}  // namespace
