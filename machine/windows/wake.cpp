#include "machine/wake.h"

#include <windows.h>

namespace machine {

// WaitOnAddress sleeps only while the word still holds `seen` (compared as it goes
// to sleep), so a store and wake between the caller's look and this call is never
// lost; it may also return for no reason, which the caller allows for.
void WaitWhile(const std::atomic<uint32_t>& word, uint32_t seen) {
  if (word.load(std::memory_order_acquire) != seen) return;
  WaitOnAddress(const_cast<std::atomic<uint32_t>*>(&word), &seen, sizeof seen, INFINITE);
}

void WakeAll(std::atomic<uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace machine
