// Running a program on the web machine: the program's entry runs to completion in
// the shell's own module, on the same adapter, and gives back its exit code. What
// a process would take with it when it ends is taken here too: its exit handlers
// run, the files it left open are closed, and the shell's own handlers and memory
// stop come back.
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "machine/run_program.h"

#include "machine/dos.h"
#include "machine/runtime.h"
#include "machine/web/program_end.h"
#include "machine/web/programs.h"

// clang-format off
EM_JS(void, qv_program, (const char* name, int running, int code, double ms), {
  QV.program(UTF8ToString(name), !!running, code, ms);
})
// clang-format on

namespace machine::dos {
namespace {

constexpr int kSignalAbort = 6;
constexpr int kDescriptorsWatched = 1024;

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::vector<bool> OpenDescriptors() {
  std::vector<bool> open(kDescriptorsWatched);
  for (int fd = 0; fd < kDescriptorsWatched; ++fd) open[size_t(fd)] = fcntl(fd, F_GETFD) != -1;
  return open;
}

}  // namespace

RunResult RunProgram(std::string_view name) {
  RunResult result;
  if (name.empty() || !IsPlainName(name)) return result;
  // The file must be in the folder, as a program on disk must.
  const std::string file = ResolveName(name);
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return result;
  const LinkedProgram* program = nullptr;
  for (int i = 0; i < kLinkedProgramCount; ++i)
    if (SameName(file, kLinkedPrograms[i].fileName)) program = &kLinkedPrograms[i];
  if (!program) return result;

  std::fflush(stdout);
  const runtime::ExitHandler shellExitProc = runtime::ExitProc;
  const std::new_handler shellNewHandler = std::set_new_handler(nullptr);
  const std::vector<bool> openBefore = OpenDescriptors();
  runtime::ExitProc = nullptr;
  result.started = true;
  qv_program(program->fileName, 1, 0, 0);
  const double start_ms = emscripten_get_now();
  runtime::EnterProgram();
  try {
    // Returning from main ends the program as Halt does: its exit handlers run.
    runtime::Halt(program->main());
  } catch (const runtime::ProgramEnd& end) {
    result.exitCode = end.code & 0xFF;
  } catch (...) {
    // What would have ended a process with an abort.
    result.signaled = true;
    result.signal = kSignalAbort;
  }
  runtime::LeaveProgram();
  qv_program(program->fileName, 0, result.signaled ? 128 + result.signal : result.exitCode,
             emscripten_get_now() - start_ms);
  const std::vector<bool> openAfter = OpenDescriptors();
  for (int fd = 0; fd < kDescriptorsWatched; ++fd)
    if (openAfter[size_t(fd)] && !openBefore[size_t(fd)]) close(fd);
  runtime::ExitProc = shellExitProc;
  std::set_new_handler(shellNewHandler);
  std::fflush(stdout);
  std::fflush(stderr);
  return result;
}

}  // namespace machine::dos
