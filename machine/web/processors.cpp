// The processors of the page: its own thread and the Web Workers of the module's
// pool (web/threads.js, in the module built for threads); 1 in the one-thread module.
#include "machine/processors.h"

#include <emscripten.h>
#include <emscripten/threading.h>

// clang-format off
EM_JS(int, qv_page_workers, (), { return typeof qvPageWorkers === 'number' ? qvPageWorkers : 0; })
// clang-format on

namespace machine {

int ProcessorsForThisProcess() {
  static const int processors = emscripten_has_threading_support() ? 1 + qv_page_workers() : 1;
  return processors;
}

}  // namespace machine
