// The page runs the engines on its one thread, which never waits for another.
#include "machine/wake.h"

namespace machine {

void WaitWhile(const std::atomic<uint32_t>&, uint32_t) {}
void WakeAll(std::atomic<uint32_t>&) {}

}  // namespace machine
