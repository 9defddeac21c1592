#pragma once
// One thread waits until another changes a word and wakes it: the engine's drawing
// thread waiting for a worker's column. std::atomic's own wait is not used, since
// some C++ libraries build it on a condition variable that can lose a wake-up
// (mingw's: the waiter sleeps on while the word has long changed); each host waits
// on the word itself with what its system offers (Linux: a futex).
#include <atomic>
#include <cstdint>

namespace machine {

// Returns once `word` may no longer hold `seen`: at once if it already differs, and
// at times for no reason, so the caller looks at the word again and loops.
void WaitWhile(const std::atomic<uint32_t>& word, uint32_t seen);

// Wakes every thread waiting on `word`; called after storing its new value.
void WakeAll(std::atomic<uint32_t>& word);

}  // namespace machine
