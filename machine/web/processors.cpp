// The web machine runs the engines on the page's one thread.
#include "machine/processors.h"

namespace machine {

int ProcessorsForThisProcess() { return 1; }

}  // namespace machine
