// The run time of the web machine. The shell and the programs it runs share one
// module: the end of a program started by RunProgram unwinds to RunProgram (see
// run_program_web.cpp), the end of the shell ends the module and tells the page.
#include <emscripten.h>

#include <cstdio>
#include <new>
#include <string>

#include "machine/runtime.h"
#include "machine/runtime_web.h"

// clang-format off
EM_JS(void, qv_ended, (int code), { QV.ended(code); });
// clang-format on

namespace machine::runtime {

ExitHandler ExitProc = nullptr;

namespace {

int g_programDepth = 0;

void RunExitChain() {
  while (ExitProc) {
    ExitHandler handler = ExitProc;
    ExitProc = nullptr;
    handler();
  }
}

void OutOfMemory() { RunError(203, "a memory request"); }

[[noreturn]] void End(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (g_programDepth > 0) throw ProgramEnd{code};
  qv_ended(code);
  emscripten_force_exit(code);
  __builtin_unreachable();
}

}  // namespace

void EnterProgram() { ++g_programDepth; }
void LeaveProgram() { --g_programDepth; }

void Halt(int code) {
  RunExitChain();
  End(code);
}

void StopWithMessage(int code, std::string_view message) {
  RunExitChain();
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fputc('\n', stdout);
  End(code);
}

void RunError(int code, std::string_view place) {
  StopWithMessage(code, "Runtime error " + std::to_string(code) + " at " + std::string(place) + ".");
}

void InstallOutOfMemoryStop() { std::set_new_handler(OutOfMemory); }

}  // namespace machine::runtime
