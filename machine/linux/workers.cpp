#include "machine/workers.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/wake.h"

namespace machine::workers {

namespace {

constexpr size_t kStack = 512 * 1024;  // a worker's calls go a few frames deep

#ifndef __GLIBC__
// Where the C library sets no processors through a thread's attributes (the
// engines' small one), the new thread waits until its starter has set them.
struct Placing {
  void* (*fn)(void*) = nullptr;
  void* arg = nullptr;
  std::atomic<uint32_t> placed{0};
};

void* RunOncePlaced(void* arg) {
  auto* p = static_cast<Placing*>(arg);
  while (p->placed.load(std::memory_order_acquire) == 0) WaitWhile(p->placed, 0);
  return p->fn(p->arg);
}
#endif

struct Pool {
  char* stacks = nullptr;  // slots * kStack bytes, never unmapped while a thread may run on them
  size_t slots = 0;
  std::vector<pthread_t> threads;
#ifndef __GLIBC__
  std::unique_ptr<Placing[]> placing;  // one for each slot
#endif
};

// Never destroyed: threads of a finished picture may still be ending when the
// process's exit runs its destructors.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

// The processors the caller may run on but the one it runs on now; false when
// there is no other (or the mask cannot be read: one too large for a cpu_set_t
// leaves the thread to the scheduler).
bool ApartFromCaller(cpu_set_t& apart) {
  CPU_ZERO(&apart);
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE || sched_getaffinity(0, sizeof apart, &apart) != 0) return false;
  CPU_CLR(here, &apart);
  return CPU_COUNT(&apart) > 0;
}

}  // namespace

bool Reserve(size_t count) {
  Pool& p = ThePool();
  if (count <= p.slots) return true;
  if (!p.threads.empty()) return false;  // their stacks must stay where they are
  int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
#ifdef MAP_STACK
  flags |= MAP_STACK;
#endif
  void* stacks = mmap(nullptr, count * kStack, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (stacks == MAP_FAILED) return false;
  if (p.stacks != nullptr) munmap(p.stacks, p.slots * kStack);
  p.stacks = static_cast<char*>(stacks);
  p.slots = count;
#ifndef __GLIBC__
  p.placing.reset(new Placing[count]);
#endif
  return true;
}

bool Start(void* (*fn)(void*), void* arg) {
  Pool& p = ThePool();
  if (p.threads.size() >= p.slots) return false;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t t;
  bool started = pthread_attr_setstack(&attr, p.stacks + p.threads.size() * kStack, kStack) == 0;
  // The new thread's processors are set before it first computes: a thread that
  // moved itself would first wait out the time slice of the thread beside it.
  cpu_set_t apart;
  const bool place = started && ApartFromCaller(apart);
#ifdef __GLIBC__
  // The C library sets them before the thread first runs.
  if (place) started = pthread_attr_setaffinity_np(&attr, sizeof apart, &apart) == 0;
  started = started && pthread_create(&t, &attr, fn, arg) == 0;
#else
  Placing& placing = p.placing[p.threads.size()];
  placing.fn = fn;
  placing.arg = arg;
  placing.placed.store(place ? 0 : 1, std::memory_order_relaxed);
  started = started && pthread_create(&t, &attr, RunOncePlaced, &placing) == 0;
  if (started && place) {
    pthread_setaffinity_np(t, sizeof apart, &apart);  // left to the scheduler should it fail
    placing.placed.store(1, std::memory_order_release);
    WakeAll(placing.placed);
  }
#endif
  pthread_attr_destroy(&attr);
  if (started) p.threads.push_back(t);
  return started;
}

void JoinAll() {
  Pool& p = ThePool();
  for (pthread_t t : p.threads) pthread_join(t, nullptr);
  p.threads.clear();
}

int Started() { return int(ThePool().threads.size()); }

}  // namespace machine::workers
