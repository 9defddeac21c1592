// Waiting for another thread's store in the page: the futex of emscripten's
// threads (Atomics.wait on the shared memory). The browser's main thread may not
// block, so there emscripten waits by looking at the word in a loop; the column
// loop waits there only for the last columns in a worker's hands. The one-thread
// module never waits (it has no other thread), and these return at once.
#include "machine/wake.h"

#include <emscripten/threading.h>

#include <climits>
#include <cmath>

namespace machine {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex is the word itself");

// The wait sleeps only while the word still holds `seen` (checked as it goes to
// sleep), so a store and wake between the caller's look and this call is never lost.
void WaitWhile(const std::atomic<uint32_t>& word, uint32_t seen) {
  if (word.load(std::memory_order_acquire) != seen) return;
  emscripten_futex_wait(const_cast<std::atomic<uint32_t>*>(&word), seen, INFINITY);
}

void WakeAll(std::atomic<uint32_t>& word) { emscripten_futex_wake(&word, INT_MAX); }

}  // namespace machine
