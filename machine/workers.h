#pragma once
// Threads for the engine's column loop, started from one thread (the drawing
// thread). The Linux machine runs them on stacks mapped once for the process and
// kept for its life, so that starting a worker maps nothing: a mapping would hold up
// the page faults of every worker already running while the rest start. The page
// runs the engines on its one thread and starts none.
#include <cstddef>

namespace machine::workers {

// Room for `count` workers; to be called while none runs. False when none can be had.
bool Reserve(size_t count);

// Starts fn(arg) on a new thread; false when no thread can be had (a process limit,
// or no room reserved for it). Where the caller may run on other processors, the
// new thread starts on one of those, never beside the caller: left to itself the
// scheduler may start it on the caller's processor and leave it there, the two
// taking turns while an allowed processor idles.
bool Start(void* (*fn)(void*), void* arg);

// Waits for every worker started since the last call to end.
void JoinAll();

// The workers started since the last JoinAll.
int Started();

}  // namespace machine::workers
