// The page's workers: threads on the module's own Web Workers, over its shared
// memory. Only the module built for threads has them (the page loads it where it
// is cross-origin isolated); the one-thread module has none, and the engines then
// run on the page's one thread, to the same pictures.
//
// The drawing thread is the browser's main thread, which cannot wait for a Web
// Worker to come up: a worker starts only once the page's script has its turn. So
// the module loads its pool of Web Workers before main (web/threads.js sizes it),
// the threads are made on them at the first picture, never more than the pool
// holds, and they stay for the module's life, each asleep until its next task: a
// picture starts them with a store and a wake-up, not with a thread's start.
#include "machine/workers.h"

#include <emscripten/threading.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/processors.h"
#include "machine/wake.h"

namespace machine::workers {

namespace {

constexpr size_t kStack = 512 * 1024;  // a worker's calls go a few frames deep

struct Slot {
  std::atomic<uint32_t> busy{0};  // 1 from Start until its task has returned
  void* (*fn)(void*) = nullptr;
  void* arg = nullptr;
};

struct Pool {
  std::vector<std::unique_ptr<Slot>> slots;  // one per thread made, each for the module's life
  size_t started = 0;                        // slots given a task since the last JoinAll
  // Until a picture has run on a worker, one worker: the browser compiles the
  // engine's code at its first use, in every thread that meets it at once, and the
  // page's first picture took 200 ms on fifteen threads against 20 on one (25 with
  // one worker), every later one 1.5 ms.
  bool warm = false;
};

Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

void* Serve(void* arg) {
  Slot& s = *static_cast<Slot*>(arg);
  for (;;) {
    while (s.busy.load(std::memory_order_acquire) == 0) WaitWhile(s.busy, 0);
    s.fn(s.arg);
    s.busy.store(0, std::memory_order_release);
    WakeAll(s.busy);
  }
}

}  // namespace

bool Reserve(size_t count) {
  if (count == 0) return true;
  if (!emscripten_has_threading_support()) return false;
  Pool& p = ThePool();
  // A thread beyond the pool would wait for a Web Worker that comes up only when
  // the drawing thread gives the browser its turn, and the picture's end waits for it.
  count = std::min(count, size_t(ProcessorsForThisProcess() - 1));
  while (p.slots.size() < count) {
    auto slot = std::make_unique<Slot>();
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) break;
    pthread_t t;
    const bool made = pthread_attr_setstacksize(&attr, kStack) == 0 &&
                      pthread_create(&t, &attr, Serve, slot.get()) == 0;
    pthread_attr_destroy(&attr);
    if (!made) break;
    pthread_detach(t);
    p.slots.push_back(std::move(slot));
  }
  return !p.slots.empty();
}

bool Start(void* (*fn)(void*), void* arg) {
  Pool& p = ThePool();
  if (p.started >= (p.warm ? p.slots.size() : std::min<size_t>(1, p.slots.size()))) return false;
  Slot& s = *p.slots[p.started++];
  s.fn = fn;
  s.arg = arg;
  s.busy.store(1, std::memory_order_release);
  WakeAll(s.busy);
  return true;
}

void JoinAll() {
  Pool& p = ThePool();
  for (size_t i = 0; i < p.started; ++i) {
    Slot& s = *p.slots[i];
    while (s.busy.load(std::memory_order_acquire) != 0) WaitWhile(s.busy, 1);
  }
  if (p.started > 0) p.warm = true;
  p.started = 0;
}

int Started() { return int(ThePool().started); }

}  // namespace machine::workers
