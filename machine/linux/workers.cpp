#include "machine/workers.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <vector>

namespace machine::workers {

namespace {

constexpr size_t kStack = 512 * 1024;  // a worker's calls go a few frames deep

struct Pool {
  char* stacks = nullptr;  // slots * kStack bytes, never unmapped while a thread may run on them
  size_t slots = 0;
  std::vector<pthread_t> threads;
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
  return true;
}

bool Start(void* (*fn)(void*), void* arg) {
  Pool& p = ThePool();
  if (p.threads.size() >= p.slots) return false;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t t;
  bool started = pthread_attr_setstack(&attr, p.stacks + p.threads.size() * kStack, kStack) == 0;
  // The C library sets the new thread's processors before it first runs: a thread
  // that moved itself would first wait out the time slice of the thread beside it.
  cpu_set_t apart;
  if (started && ApartFromCaller(apart)) started = pthread_attr_setaffinity_np(&attr, sizeof apart, &apart) == 0;
  started = started && pthread_create(&t, &attr, fn, arg) == 0;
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
