/*
 * Ends a program in a fixed order: exit handlers first, then any message, then the host's last
 * step. RunError only words its message and leaves the rest to StopWithMessage.
 */
#include "machine/runtime.h"

#include <cstdio>
#include <new>
#include <string>

#include "machine/runtime_end.h"

namespace machine::runtime {

ExitHandler ExitProc = nullptr;

namespace {

void RunExitChain() {
  while (ExitProc) {
    ExitHandler handler = ExitProc;
    // Cleared before the call, so a handler that itself ends the program is not run again. The
    // loop goes on only if the handler puts another one back.
    ExitProc = nullptr;
    handler();
  }
}

void OutOfMemory() { RunError(203, "a memory request"); }

}  // namespace

void Halt(int code) {
  RunExitChain();
  EndProgram(code);
}

void StopWithMessage(int code, std::string_view message) {
  RunExitChain();
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fputc('\n', stdout);
  EndProgram(code);
}

void RunError(int code, std::string_view place) {
  StopWithMessage(code, "Runtime error " + std::to_string(code) + " at " + std::string(place) + ".");
}

void ReportError(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void InstallOutOfMemoryStop() { std::set_new_handler(OutOfMemory); }

}  // namespace machine::runtime
