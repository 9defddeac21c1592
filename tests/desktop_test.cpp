// The desktop program's edges that need no window: starting with no display at
// all, starting out of memory, and the recorder's key names read back by the
// script parser.
#include <gtest/gtest.h>

#include <string>

#include "machine/keyboard.h"
#include "machine/linux/script.h"
#include "tests/harness.h"

namespace {

using qvtest::RunProgram;
using qvtest::WorkDir;

const std::map<std::string, std::string> kNoDisplay = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
constexpr char kRefusal[] = "Graphics board required - Program aborted.";
constexpr char kCause[] = "quorvelixan: no X11 or Wayland display: DISPLAY and WAYLAND_DISPLAY are not set";

TEST(NoDisplay, TheRefusalThenOneLineNamingTheCause) {
  WorkDir dir;
  qvtest::RunResult r = RunProgram(qvtest::BinDir() / "shell", {}, dir.path, kNoDisplay);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, std::string(kRefusal) + "\n" + kCause + "\n") << "no other library's line, nothing else";
}

// On a terminal the refusal is drawn as the text screen draws it; what was on the
// terminal before stays in its history, and the colours are put back at the end.
TEST(NoDisplay, OnATerminalNothingIsWipedAndTheColoursComeBack) {
  WorkDir dir;
  std::string command = (qvtest::BinDir() / "shell").string();
  qvtest::RunResult r = RunProgram("/usr/bin/script", {"-qec", command, "/dev/null"}, dir.path, kNoDisplay);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("\x1b[2J"), std::string::npos) << "the terminal was wiped";
  size_t refusal = r.output.find(kRefusal), cause = r.output.find(kCause);
  ASSERT_NE(refusal, std::string::npos) << r.output;
  ASSERT_NE(cause, std::string::npos) << r.output;
  EXPECT_LT(refusal, cause);
  size_t bright = r.output.find("\x1b[1;37m");
  size_t normal = r.output.rfind("\x1b[0m");
  ASSERT_NE(bright, std::string::npos) << "the refusal's colour";
  ASSERT_NE(normal, std::string::npos);
  EXPECT_GT(normal, refusal) << "the terminal is left in bright white";
  EXPECT_EQ(r.output.find("\x1b[", normal + 1), std::string::npos) << "a colour set after the reset";
}

TEST(OutOfMemory, BeforeStartUpIsTheErrorStopForAFailedMemoryRequest) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  WorkDir dir;
  dir.Write("run.script", "wait 100\n");
  // As the address-space limit tightens, the first run that fails must fail at the
  // shell's first large memory request (the screen's), not in the loader. Where that
  // limit lies moves with the libraries linked and their versions, so it is looked
  // for: in steps of 1000 KiB, then of 100 KiB below the last limit that ran.
  auto run = [&](int limit_kib) {
    std::string command = "ulimit -v " + std::to_string(limit_kib) + " && exec " +
                          (qvtest::BinDir() / "shell").string();
    return RunProgram("/bin/sh", {"-c", command}, dir.path, {{"QUORVELIXAN_SCRIPT", "run.script"}});
  };
  int limit_kib = 60000;
  while (limit_kib > 8000 && run(limit_kib).exitCode == 0) limit_kib -= 1000;
  ASSERT_LT(limit_kib, 60000) << "the shell does not even run within 60000 KiB of address space";
  limit_kib += 1000;
  qvtest::RunResult r;
  do {
    limit_kib -= 100;
    r = run(limit_kib);
  } while (r.exitCode == 0 && limit_kib > 8000);
  EXPECT_EQ(r.exitCode, 203) << "at " << limit_kib << " KiB: " << r.output;
  EXPECT_NE(r.output.find("Runtime error 203 at "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
}

// Every key the window can deliver is either named so that the script gives the
// same key back, or said to be beyond the script.
TEST(Recording, KeyNamesReadBackAsTheSameKey) {
  namespace kb = machine::keyboard;
  struct Key {
    uint8_t ch, scan;
  };
  std::vector<Key> keys = {{13, 0}, {27, 0}, {8, 0}, {9, 0}, {32, 0}, {'a', 0}, {'Z', 0}, {'~', 0}, {'#', 0}};
  for (uint8_t scan : {kb::kF1, kb::kF10, kb::kUp, kb::kDown, kb::kLeft, kb::kRight, kb::kHome, kb::kEnd, kb::kPgUp,
                       kb::kPgDn, kb::kIns, kb::kDel})
    keys.push_back({0, scan});
  for (const Key& k : keys) {
    SCOPED_TRACE(std::to_string(k.ch) + "/" + std::to_string(k.scan));
    std::string name = machine::script::KeyName(k.ch, k.scan);
    ASSERT_FALSE(name.empty());
    machine::script::Line line;
    std::string why;
    ASSERT_TRUE(machine::script::Parse("key " + name, line, why)) << why;
    EXPECT_EQ(line.ch, k.ch);
    EXPECT_EQ(line.scan, k.scan);
  }
  EXPECT_EQ(machine::script::KeyName(1, 0), "") << "Ctrl+A has no script form";
}

}  // namespace
