// The web machine runs the engines on the page's one thread: no workers.
#include "machine/workers.h"

namespace machine::workers {

bool Reserve(size_t count) { return count == 0; }
bool Start(void* (*)(void*), void*) { return false; }
void JoinAll() {}
int Started() { return 0; }

}  // namespace machine::workers
