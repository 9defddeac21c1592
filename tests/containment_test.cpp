// Whatever an engine does, the shell goes on and nothing of the engine's
// outlives its run or the shell; what the shell inherits from its starter
// (ignored signals, a mask) changes nothing; and a script's run always ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"
#include "tests/pictures_support.h"

namespace {

using namespace qvtest;
namespace fs = std::filesystem;

constexpr int kHang_ms = 30000;
const std::string kMake = ClickButton(10) + "wait 300\n";
const std::string kExit = ClickButton(1) + "wait 100\n";
// Holds the shell far longer than any test waits (machine time: 1 ms a poll).
const std::string kHoldOn = "wait 1000000000\n";

bool WaitFor(const std::function<bool()>& ok, int deadline_ms) {
  for (int waited = 0; waited < deadline_ms; waited += 5) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ok();
}

// Alive and not a zombie.
bool Alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The process numbers a planted engine wrote, one a line.
std::vector<pid_t> Pids(const WorkDir& dir, const std::string& name) {
  std::vector<pid_t> pids;
  if (!dir.Exists(name)) return pids;
  std::istringstream in(dir.Read(name));
  long pid = 0;
  while (in >> pid) pids.push_back(pid_t(pid));
  return pids;
}

// An engine written as a shell script, under a name TYPE offers.
void PlantScript(const WorkDir& dir, const std::string& engine, const std::string& body) {
  dir.Write(engine + ".EXE", "#!/bin/sh\n" + body);
  fs::permissions(dir / (engine + ".EXE"), fs::perms::owner_all);
}

// The shell's run with a hang guard.
RunResult GuardedRun(const WorkDir& dir, const std::string& script) {
  Started shell = StartShell(dir, script);
  RunResult r = Finish(shell, kHang_ms);
  EXPECT_FALSE(r.timedOut) << "the shell hung";
  return r;
}

std::string ErrorText(const Screen& s) { return CellText(s, 33, 12, 6) + " " + CellText(s, 33, 13, 14); }

// Kills what a failed test left, so that no test leaves processes behind.
struct Reap {
  std::vector<pid_t> pids;
  ~Reap() {
    for (pid_t p : pids) kill(p, SIGKILL);
  }
};

TEST(Containment, AnEngineThatResizesTheSharedScreenCannotBringTheShellDown) {
  for (const char* size : {"0", "1", "100M"}) {
    SCOPED_TRACE(std::string("truncated to ") + size);
    WorkDir dir;
    PlantScript(dir, "X-RESIZE", std::string("truncate -s ") + size + " /proc/$$/fd/$QUORVELIXAN_SCREEN\n");
    RunResult r = GuardedRun(dir, "wait 50\n" + Named(5, "X-RESIZE") + kMake + kMake + "vram after.vram\n" + kExit);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(ReadScreen(dir / "after.vram").Loaded()) << "the shell died at the next MAKE";
  }
}

// What the engine leaves running: a child in its group, and one that made a
// session of its own (and so is out of the group) and keeps the screen open.
const std::string kLeaves =
    "sleep 300 & echo $! >>LEFT.PID\n"
    "setsid sh -c 'echo $$ >>LEFT.PID; exec sleep 300' &\n"
    "while [ \"$(wc -l <LEFT.PID)\" -lt 2 ]; do sleep 0.01; done\n";

TEST(Containment, WhatAnEngineLeavesRunningEndsWithItsRun) {
  WorkDir dir;
  PlantScript(dir, "X-LEAVES", kLeaves + "exit 0\n");
  Started shell = StartShell(dir, "wait 50\n" + Named(5, "X-LEAVES") + kMake + "vram made.vram\n" + kHoldOn);
  ASSERT_TRUE(WaitFor([&] { return dir.Exists("made.vram"); }, kHang_ms)) << "MAKE never ended";
  Reap reap{Pids(dir, "LEFT.PID")};
  ASSERT_EQ(reap.pids.size(), 2u);
  // The shell is still there, in its menu: the run is over, and so is all it started.
  for (pid_t p : reap.pids) EXPECT_TRUE(WaitFor([p] { return !Alive(p); }, 5000)) << p << " outlived the run";
  kill(shell.pid, SIGTERM);
  RunResult r = Finish(shell, kHang_ms);
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Containment, WhatARunningEngineStartedEndsWithTheShellHoweverItEnds) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    WorkDir dir;
    PlantScript(dir, "X-LEAVES", kLeaves + "echo $$ >>LEFT.PID\nexec sleep 300\n");
    Started shell = StartShell(dir, "wait 50\n" + Named(5, "X-LEAVES") + ClickButton(10) + kHoldOn);
    ASSERT_TRUE(WaitFor([&] { return Pids(dir, "LEFT.PID").size() == 3; }, kHang_ms)) << "the engine never started";
    Reap reap{Pids(dir, "LEFT.PID")};
    kill(shell.pid, signal);
    RunResult r = Finish(shell, kHang_ms);
    EXPECT_FALSE(r.timedOut);
    for (pid_t p : reap.pids) EXPECT_TRUE(WaitFor([p] { return !Alive(p); }, 5000)) << p << " outlived the shell";
  }
}

// Started as some services and launchers start programs: SIGCHLD ignored, or
// the ending signals blocked.
TEST(Containment, WhatTheShellInheritsOfSignalsChangesNothing) {
  WorkDir dir;
  fs::copy_file(QV_TEST_ENGINE, dir / "C-RASHES.EXE");
  PlantScript(dir, "X-EXITS3", "exit 3\n");
  dir.Write("script", "wait 50\n" + Named(5, "C-RASHES") + kMake + "vram crashed.vram\n" + Named(5, "X-EXITS3") +
                          kMake + "vram exited.vram\n" + kExit);
  Started ignoring = StartProgram(BinDir() / "shell", {}, dir.path, {{"QUORVELIXAN_SCRIPT", (dir / "script").string()}},
                                  [] { signal(SIGCHLD, SIG_IGN); });
  RunResult r = Finish(ignoring, kHang_ms);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (const char* picture : {"crashed.vram", "exited.vram"}) {
    Screen s = ReadScreen(dir / picture);
    ASSERT_TRUE(s.Loaded()) << picture;
    EXPECT_EQ(ErrorText(s).substr(0, 6), "ERROR:") << picture << ": the failed engine was taken for a success";
  }

  // Blocked: SIGTERM would never reach the shell.
  dir.Write("held", "wait 50\n" + ClickButton(8) + kHoldOn);
  Started shell = StartProgram(BinDir() / "shell", {}, dir.path, {{"QUORVELIXAN_SCRIPT", (dir / "held").string()}}, [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
  });
  ASSERT_TRUE(WaitFor([&] { return dir.Exists("ZOOM-IN.QVX"); }, kHang_ms)) << "the submenu never opened";
  kill(shell.pid, SIGTERM);
  RunResult held = Finish(shell, 5000);
  EXPECT_FALSE(held.timedOut) << "SIGTERM stayed blocked";
  EXPECT_EQ(held.exitCode, 0) << held.output;
}

// ---- The script runner ----

TEST(ScriptRunner, ANameThatCannotBeWrittenAsGivenIsRefusedAndTheRunGoesOn) {
  WorkDir dir;
  dir.Write("kept.png", "the user's");
  dir.Write("kept.vram", "the user's");
  fs::permissions(dir / "kept.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir / "kept.vram", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string longName(256, 'x');
  RunResult r = GuardedRun(dir, "wait 50\nscreenshot kept.png\nvram kept.vram\nvram " + longName +
                                    "\nvram nowhere/a.vram\nvram " + longName + "/a.vram\nvram after.vram\n" + kExit);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(dir.Read("kept.png") == "the user's") << "a read-only file was replaced";
  EXPECT_TRUE(dir.Read("kept.vram") == "the user's") << "a read-only file was replaced";
  EXPECT_TRUE(dir.Exists("after.vram")) << "the run did not go on";
  for (int line = 2; line <= 6; ++line)
    EXPECT_NE(r.output.find("script line " + std::to_string(line) + ": "), std::string::npos) << line << r.output;
  EXPECT_EQ(r.output.find("script line 7"), std::string::npos) << r.output;
}

TEST(ScriptRunner, AnEnginePastTheLimitIsStoppedAsEscStopsItThenEnded) {
  struct Case {
    const char* what;
    const char* engine;
    std::string after;  // the script after MAKE's click
    const char* said;   // in the shell's output
    bool failed;        // the "failed." box
  };
  const Case cases[] = {
      {"an engine that waits for Esc", "F-OREVER", "wait 300\nvram after.vram\n" + kExit, "stopped as Esc stops it",
       false},
      {"the same with the script at its end", "F-OREVER", "wait 10\n", "stopped as Esc stops it", false},
      {"an engine that stops itself", "X-STOPS", "wait 300\nvram after.vram\n" + kExit, "did not end on Esc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    fs::copy_file(QV_TEST_ENGINE, dir / "F-OREVER.EXE");
    PlantScript(dir, "X-STOPS", "kill -STOP $$\n");
    Started shell = StartShell(dir, "wait 50\n" + Named(5, c.engine) + ClickButton(10) + c.after,
                               {{"QUORVELIXAN_RUN_LIMIT", "1"}});
    RunResult r = Finish(shell, kHang_ms);
    ASSERT_FALSE(r.timedOut) << "the run waited for ever";
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    if (c.after.find("vram") == std::string::npos) continue;
    Screen after = ReadScreen(dir / "after.vram");
    ASSERT_TRUE(after.Loaded());
    EXPECT_EQ(ErrorText(after).substr(0, 6) == "ERROR:", c.failed) << ErrorText(after);
  }
}

}  // namespace
