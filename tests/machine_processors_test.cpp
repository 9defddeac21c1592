// The processors an engine sizes its workers by: those of this process's affinity
// mask, not those of the machine; the workers' threads, on stacks the machine keeps
// for them and on processors apart from their starter's; and the wait for another
// thread's store.
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "machine/processors.h"
#include "machine/wake.h"
#include "machine/workers.h"

namespace {

// The processors this process may run on, and a mask of the first n of them.
#ifdef _WIN32
std::vector<int> Allowed() {
  DWORD_PTR mask = 0, system = 0;
  std::vector<int> allowed;
  if (GetProcessAffinityMask(GetCurrentProcess(), &mask, &system))
    for (int c = 0; c < 64; ++c)
      if (mask >> c & 1) allowed.push_back(c);
  return allowed;
}
bool AllowOnly(const std::vector<int>& cpus) {
  DWORD_PTR mask = 0;
  for (int c : cpus) mask |= DWORD_PTR(1) << c;
  return SetProcessAffinityMask(GetCurrentProcess(), mask) != 0;
}
#else
std::vector<int> Allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> allowed;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) allowed.push_back(c);
  return allowed;
}
bool AllowOnly(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}
#endif

TEST(Processors, FollowTheAffinityMask) {
  const std::vector<int> allowed = Allowed();
  ASSERT_FALSE(allowed.empty());

  EXPECT_EQ(machine::ProcessorsForThisProcess(), int(allowed.size()));
  // Masks made of the first one and the first two allowed processors.
  for (size_t n : {size_t(1), size_t(2)}) {
    if (n > allowed.size()) continue;
    SCOPED_TRACE(n);
    ASSERT_TRUE(AllowOnly(std::vector<int>(allowed.begin(), allowed.begin() + std::ptrdiff_t(n))));
    EXPECT_EQ(machine::ProcessorsForThisProcess(), int(n));
  }
  ASSERT_TRUE(AllowOnly(allowed));
  EXPECT_EQ(machine::ProcessorsForThisProcess(), int(allowed.size()));
}

// A token handed back and forth between two threads, each waiting for the other's
// store: one wake-up lost leaves both asleep for good (the test's time limit ends it).
TEST(Wake, NoHandOffIsLost) {
  std::atomic<uint32_t> turn{0};
  constexpr uint32_t kHandOffs = 40000;
  auto play = [&turn](uint32_t first) {
    for (uint32_t mine = first; mine < kHandOffs; mine += 2) {
      while (turn.load(std::memory_order_acquire) != mine) machine::WaitWhile(turn, mine - 1);
      turn.store(mine + 1, std::memory_order_release);
      machine::WakeAll(turn);
    }
  };
  std::thread other(play, 1);
  play(0);
  other.join();
  EXPECT_EQ(turn.load(), kHandOffs);
}

// A word that already differs is not waited on, and one store wakes every waiter.
TEST(Wake, AllWaitersWakeAtOneStore) {
  std::atomic<uint32_t> word{5};
  machine::WaitWhile(word, 4);  // returns at once
  std::atomic<int> awake{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      while (word.load(std::memory_order_acquire) == 5) machine::WaitWhile(word, 5);
      awake.fetch_add(1);
    });
  word.store(6, std::memory_order_release);
  machine::WakeAll(word);
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(awake.load(), 4);
}

// Each worker adds its own slot's number and leaves a little of its stack written.
std::atomic<int> g_sum{0};
void* AddOne(void* arg) {
  volatile char scratch[64 * 1024];  // a deep frame, well inside the stack each worker gets
  for (size_t i = 0; i < sizeof scratch; i += 4096) scratch[i] = 1;
  g_sum.fetch_add(*static_cast<int*>(arg));
  return nullptr;
}

TEST(Workers, StartAsManyAsReservedAndJoinThemAll) {
  int values[5] = {1, 10, 100, 1000, 10000};
  for (int round = 0; round < 2; ++round) {  // the second reuses the first's stacks
    SCOPED_TRACE(round);
    g_sum = 0;
    ASSERT_TRUE(machine::workers::Reserve(4));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(machine::workers::Start(AddOne, &values[i]));
    EXPECT_FALSE(machine::workers::Start(AddOne, &values[4])) << "a fifth without room for it";
    EXPECT_EQ(machine::workers::Started(), 4);
    EXPECT_FALSE(machine::workers::Reserve(8)) << "no new stacks while threads may still run on the old";
    machine::workers::JoinAll();
    EXPECT_EQ(g_sum.load(), 1111);
    EXPECT_EQ(machine::workers::Started(), 0);
  }
  // More room once none runs, and the old room is still enough for fewer.
  ASSERT_TRUE(machine::workers::Reserve(5));
  ASSERT_TRUE(machine::workers::Reserve(2));
  g_sum = 0;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(machine::workers::Start(AddOne, &values[i]));
  machine::workers::JoinAll();
  EXPECT_EQ(g_sum.load(), 11111);
}

// A worker computes in the full extended precision of the program's first thread:
// 1 + 2^-63 is exact in a 64-bit significand and rounds to 1 in a 53-bit one (the
// x87 control word that Windows gives a new thread).
long double g_sums[2];
void* AddTiny(void* arg) {
  volatile long double one = 1, tiny = 0x1p-63L;
  *static_cast<long double*>(arg) = one + tiny;
  return nullptr;
}

TEST(Workers, ComputeInTheFullExtendedPrecision) {
  ASSERT_TRUE(machine::workers::Reserve(1));
  ASSERT_TRUE(machine::workers::Start(AddTiny, &g_sums[0]));
  machine::workers::JoinAll();
  AddTiny(&g_sums[1]);
  EXPECT_EQ(g_sums[1], 1 + 0x1p-63L) << "the test's own thread";
  EXPECT_EQ(g_sums[0], 1 + 0x1p-63L) << "a worker";
}

#ifndef _WIN32
// A worker's processors as it finds them when it first runs.
std::vector<int> g_workerCpus;
void* ReadCpus(void*) {
  g_workerCpus = Allowed();
  return nullptr;
}

// A worker never starts beside its starter where another processor is allowed: of
// two allowed it gets the other alone; with one allowed it shares it. (Checked on
// Linux, where a thread reads its own mask; Windows offers no such read.)
TEST(Workers, StartApartFromTheirStarter) {
  const std::vector<int> allowed = Allowed();
  if (allowed.size() < 2) GTEST_SKIP() << "one processor allowed";
  ASSERT_TRUE(machine::workers::Reserve(1));
  for (size_t n : {size_t(2), size_t(1)}) {
    SCOPED_TRACE(n);
    const std::vector<int> some(allowed.begin(), allowed.begin() + std::ptrdiff_t(n));
    ASSERT_TRUE(AllowOnly(some));
    ASSERT_TRUE(machine::workers::Start(ReadCpus, nullptr));
    machine::workers::JoinAll();
    // The starter may have moved between the two since; either way the worker has
    // one of them, and only that one.
    ASSERT_EQ(g_workerCpus.size(), size_t(1));
    EXPECT_NE(std::find(some.begin(), some.end(), g_workerCpus[0]), some.end()) << g_workerCpus[0];
  }
  ASSERT_TRUE(AllowOnly(allowed));
}
#endif

}  // namespace
