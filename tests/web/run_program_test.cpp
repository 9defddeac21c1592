// "Running a program" on the web machine, built with emscripten and run under
// node: the program's entry runs inside the module as a child process would, and
// whatever way it ends, only it ends. Programs of this test stand in for the engines.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "machine/dos.h"
#include "machine/run_program.h"
#include "machine/runtime.h"
#include "machine/web/programs.h"

namespace {

namespace rt = machine::runtime;

// What the programs saw and left, for the test to look at afterwards.
struct Seen {
  bool exitHandlerRan = false;
  bool shellHandlerSeen = false;  // the shell's exit handler was in the program's chain
  bool newHandlerSeen = false;    // the shell's memory stop was in force in the program
  int openedFd = -1;
};
Seen seen;

void ProgramExitHandler() { seen.exitHandlerRan = true; }
void ShellExitHandler() {}
void ShellNewHandler() { std::abort(); }

// Opens a file and leaves it open, installs its own exit handler, then ends as asked.
void Begin() {
  seen.shellHandlerSeen = rt::ExitProc != nullptr;
  seen.newHandlerSeen = std::get_new_handler() != nullptr;
  rt::ExitProc = ProgramExitHandler;
  seen.openedFd = open("DATA.TXT", O_RDONLY);
}

int Returns() {
  Begin();
  return 3;
}
int Halts() {
  Begin();
  rt::Halt(7);
}
int Fails() {
  Begin();
  rt::RunError(106, "the test");
}
int Throws() {
  Begin();
  throw std::runtime_error("not caught by the program");
}

}  // namespace

namespace machine::dos {
const LinkedProgram kLinkedPrograms[] = {{"RETURNS.EXE", Returns},
                                         {"HALTS.EXE", Halts},
                                         {"FAILS.EXE", Fails},
                                         {"THROWS.EXE", Throws},
                                         {"ABSENT.EXE", Returns}};
const int kLinkedProgramCount = sizeof kLinkedPrograms / sizeof kLinkedPrograms[0];
}  // namespace machine::dos

namespace {

class WebRunProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("qv-web-run-" + std::to_string(getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    for (const char* name : {"returns.exe", "HALTS.EXE", "FAILS.EXE", "THROWS.EXE", "DATA.TXT"})
      std::ofstream(name) << "x";
    seen = Seen{};
    rt::ExitProc = ShellExitHandler;
    std::set_new_handler(ShellNewHandler);
  }
  void TearDown() override {
    rt::ExitProc = nullptr;
    std::set_new_handler(nullptr);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(WebRunProgram, EveryEndEndsOnlyTheProgram) {
  struct Case {
    const char* name;
    bool signaled;
    int exitCode;
  };
  const Case cases[] = {
      {"RETURNS.EXE", false, 3},  // found whatever the case of its file
      {"HALTS.EXE", false, 7},
      {"FAILS.EXE", false, 106},  // the error stop's code
      {"THROWS.EXE", true, 0},    // what would have aborted a process
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen = Seen{};
    machine::dos::RunResult r = machine::dos::RunProgram(c.name);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.signaled, c.signaled);
    if (c.signaled) EXPECT_EQ(r.signal, 6);
    else EXPECT_EQ(r.exitCode, c.exitCode);
    // The program started with a chain and a memory stop of its own, and its exit
    // handler ran unless it was aborted.
    EXPECT_FALSE(seen.shellHandlerSeen);
    EXPECT_FALSE(seen.newHandlerSeen);
    EXPECT_EQ(seen.exitHandlerRan, !c.signaled);
    // Its file is closed; the shell's handlers are back.
    ASSERT_GE(seen.openedFd, 0);
    EXPECT_EQ(fcntl(seen.openedFd, F_GETFD), -1);
    EXPECT_EQ(rt::ExitProc, &ShellExitHandler);
    EXPECT_EQ(std::get_new_handler(), &ShellNewHandler);
  }
}

TEST_F(WebRunProgram, OnlyProgramsOfTheFolderStart) {
  for (const char* name : {"ABSENT.EXE", "DATA.TXT", "../HALTS.EXE", "sub/HALTS.EXE", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(machine::dos::RunProgram(name).started);
  }
}

}  // namespace
