// The shell survives what it meets: programs that misbehave, hostile names and
// contents, and long use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/harness.h"

namespace {

using qvtest::CellText;
using qvtest::ClickButton;
using qvtest::ReadScreen;
using qvtest::RunShell;
using qvtest::Screen;
using qvtest::WorkDir;

std::string MessageText(const Screen& s) {
  std::string r = CellText(s, 33, 13, 24);
  return r.erase(r.find_last_not_of(' ') + 1);
}

void InstallTestEngine(const WorkDir& dir, const std::string& name) {
  std::filesystem::copy_file(QV_TEST_ENGINE, dir / name);
}

std::string TypeByName(const std::string& name) {
  return ClickButton(5) + "wait 300\n" + qvtest::PickerNameBox() + "wait 50\ntype " + name + "\nkey Enter\nwait 50\n" +
         qvtest::PickerEnter() + "wait 300\n";
}

TEST(MisbehavingPrograms, TheShellCarriesOnAndSaysWhatHappened) {
  struct Case {
    const char* what;
    std::string name;
    std::string keysBeforeMake;
    std::string message;
  };
  const Case cases[] = {
      {"one that never ends gets the Esc queued before MAKE", "F-OREVER", "key Esc\n", ""},
      {"one that crashes", "C-RASHES", "", "C-RASHES.EXE failed."},
      {"one that writes garbage", "G-ARBAGE", "", ""},
      {"one that is not executable", "N-OEXEC", "", "N-OEXEC.EXE failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    InstallTestEngine(dir, c.name + ".EXE");
    if (c.name == "N-OEXEC") chmod((dir / "N-OEXEC.EXE").c_str(), 0644);
    qvtest::RunResult r = RunShell(dir, TypeByName(c.name) + c.keysBeforeMake + ClickButton(10) +
                                            "wait 500\nvram msg.vram\nwait 3000\nvram end.vram\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(MessageText(ReadScreen(dir / "msg.vram")), c.message);
    EXPECT_TRUE(ReadScreen(dir / "end.vram").Loaded()) << "the shell carries on";
  }
}

TEST(MisbehavingPrograms, TheEnginesScreenIsTheShells) {
  WorkDir dir;
  InstallTestEngine(dir, "P-AINTER.EXE");
  RunShell(dir, TypeByName("P-AINTER") + ClickButton(10) + "wait 500\nvram end.vram\n");
  Screen s = ReadScreen(dir / "end.vram");
  ASSERT_TRUE(s.Loaded());
  EXPECT_EQ(s.At(240, 35), 5);
  EXPECT_EQ(s.At(630, 325), 5);
  EXPECT_EQ(s.At(239, 35), 0);
}

}  // namespace
