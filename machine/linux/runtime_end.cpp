/*
 * Flushes standard output, then ends the process through exit, which still runs static
 * destructors.
 */
#include "machine/runtime_end.h"

#include <cstdio>
#include <cstdlib>

namespace machine::runtime {

void EndProgram(int code) {
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace machine::runtime
