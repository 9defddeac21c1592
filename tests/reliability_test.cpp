// The shell survives what it meets: programs that misbehave, hostile names and
// contents, and long use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// Long use: MAKE, SAVE and LOAD over and over. A stand-in engine notes the
// shell's open descriptors and resident memory at every MAKE (the shell waits for
// it then) and hands over to the real engine.
TEST(Endurance, FiveHundredCyclesOfMakeSaveAndLoadLeaveMemoryAndDescriptorsAsAfterTheFirst) {
  constexpr int kCycles = 500;
  WorkDir dir;
  dir.CopyEngines({"M-BANDED"});
  dir.Write("M-PROBE.EXE",
            "#!/bin/sh\n"
            "echo \"$(ls /proc/$PPID/fd | wc -l) $(awk '/VmRSS/ {print $2}' /proc/$PPID/status)\" >> probe.txt\n"
            "exec ./M-BANDED.EXE\n");
  chmod((dir / "M-PROBE.EXE").c_str(), 0755);
  auto named = [](int button, const std::string& name) {
    return ClickButton(button) + "wait 100\n" + qvtest::PickerNameBox() + "wait 20\ntype " + name +
           "\nkey Enter\nwait 20\n" + qvtest::PickerEnter() + "wait 100\n";
  };
  std::string script = TypeByName("M-PROBE");
  for (int i = 0; i < kCycles; ++i) script += ClickButton(10) + "wait 100\n" + named(3, "CYCLE") + named(2, "CYCLE");
  script += ClickButton(10) + "wait 100\n";
  qvtest::RunResult r = RunShell(dir, script);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::istringstream probe(dir.Read("probe.txt"));
  std::vector<std::pair<long, long>> samples;  // descriptors, resident kB
  long fds = 0, rss = 0;
  while (probe >> fds >> rss) samples.emplace_back(fds, rss);
  ASSERT_EQ(samples.size(), size_t(kCycles + 1));
  auto [fdsAfterFirst, rssAfterFirst] = samples[1];
  auto [fdsAtEnd, rssAtEnd] = samples.back();
  std::cout << "[ endurance ] after the first cycle: " << fdsAfterFirst << " descriptors, " << rssAfterFirst
            << " kB resident; after " << kCycles << ": " << fdsAtEnd << " descriptors, " << rssAtEnd << " kB\n";
  EXPECT_EQ(fdsAtEnd, fdsAfterFirst);
  EXPECT_LE(rssAtEnd, rssAfterFirst + 64) << "memory grows with use";
}

}  // namespace
