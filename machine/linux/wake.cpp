#include "machine/wake.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace machine {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex is the word itself");

long Futex(const std::atomic<uint32_t>& word, int op, uint32_t value) {
  // The kernel reads the word; it never writes it for these two operations.
  return syscall(SYS_futex, const_cast<std::atomic<uint32_t>*>(&word), op, value, nullptr, nullptr, 0);
}

}  // namespace

// The kernel sleeps only while the word still holds `seen` (checked atomically with
// going to sleep), so a store and wake between the caller's look and this call is
// never lost. EINTR and EAGAIN simply return.
void WaitWhile(const std::atomic<uint32_t>& word, uint32_t seen) {
  if (word.load(std::memory_order_acquire) != seen) return;
  Futex(word, FUTEX_WAIT_PRIVATE, seen);
}

void WakeAll(std::atomic<uint32_t>& word) { Futex(word, FUTEX_WAKE_PRIVATE, INT_MAX); }

}  // namespace machine
