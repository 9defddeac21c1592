// The engines' threads on the small C library (cmake/small_libc.cmake), where the
// C++ run time's guard of a function-local static and the placing of a worker are
// the project's own (machine/linux/small_runtime.cpp, machine/linux/workers.cpp).
// Writes what it found, a line each, for engine_small_libc_test:
//   inits N     how many times a static that eight workers reach at once was made
//   agree 0|1   whether they all saw the one it made
//   apart S     with two processors allowed, the processors of a worker as it first
//               runs ("skipped" with one allowed)
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/workers.h"

namespace {

std::atomic<int> g_inits{0};
std::atomic<int> g_arrived{0};
constexpr int kWorkers = 8;

int Slow() {
  g_inits.fetch_add(1);
  timespec nap{0, 20 * 1000 * 1000};
  nanosleep(&nap, nullptr);
  return 42;
}

int Shared() {
  static const int value = Slow();
  return value;
}

int g_seen[kWorkers];

void* Race(void* arg) {
  const int i = int(reinterpret_cast<long>(arg));
  g_arrived.fetch_add(1);
  while (g_arrived.load() < kWorkers) {
  }
  g_seen[i] = Shared();
  return nullptr;
}

std::string Cpus(const cpu_set_t& set) {
  std::string s;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) {
      if (!s.empty()) s += ',';
      s += std::to_string(c);
    }
  return s;
}

cpu_set_t g_workerMask;
void* ReadMask(void*) {
  sched_getaffinity(0, sizeof g_workerMask, &g_workerMask);
  return nullptr;
}

}  // namespace

int main() {
  if (!machine::workers::Reserve(kWorkers)) return 1;
  for (long i = 0; i < kWorkers; ++i)
    if (!machine::workers::Start(Race, reinterpret_cast<void*>(i))) return 1;
  machine::workers::JoinAll();
  bool agree = true;
  for (int v : g_seen) agree = agree && v == 42;
  std::printf("inits %d\nagree %d\n", g_inits.load(), agree ? 1 : 0);

  cpu_set_t allowed, two;
  sched_getaffinity(0, sizeof allowed, &allowed);
  CPU_ZERO(&two);
  for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
    if (CPU_ISSET(c, &allowed)) CPU_SET(c, &two), ++n;
  if (CPU_COUNT(&two) < 2 || sched_setaffinity(0, sizeof two, &two) != 0) {
    std::printf("apart skipped\n");
    return 0;
  }
  if (!machine::workers::Start(ReadMask, nullptr)) return 1;
  machine::workers::JoinAll();
  std::printf("apart %s of %s\n", Cpus(g_workerMask).c_str(), Cpus(two).c_str());
  return 0;
}
