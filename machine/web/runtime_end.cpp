// The end of a program on the web machine. The shell and the programs it runs
// share one module: the end of a program started by RunProgram unwinds to
// RunProgram (machine/web/run_program.cpp); at the end of the shell the page is told,
// and the module waits for ever, as a machine that is switched off.
#include <emscripten.h>

#include <cstdio>

#include "machine/runtime_end.h"
#include "machine/web/program_end.h"

// clang-format off
EM_JS(void, qv_ended, (int code), { QV.ended(code); })
EM_ASYNC_JS(void, qv_switched_off, (), { await new Promise(() => {}); })
// clang-format on

namespace machine::runtime {
namespace {

int g_programDepth = 0;

}  // namespace

void EnterProgram() { ++g_programDepth; }
void LeaveProgram() { --g_programDepth; }

void EndProgram(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (g_programDepth > 0) throw ProgramEnd{code};
  qv_ended(code);
  for (;;) qv_switched_off();
}

}  // namespace machine::runtime
