// The processors an engine sizes its workers by: those of this process's affinity
// mask, not those of the machine; the workers' threads, on stacks the machine keeps
// for them and on processors apart from their starter's; and the wait for another
// thread's store.
#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "machine/processors.h"
#include "machine/wake.h"
#include "machine/workers.h"

namespace {

// The processors of a mask, in a list.
std::vector<int> Allowed(const cpu_set_t& set) {
  std::vector<int> allowed;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) allowed.push_back(c);
  return allowed;
}

// A mask of the first n processors of the list.
cpu_set_t FirstOf(const std::vector<int>& allowed, size_t n) {
  cpu_set_t some;
  CPU_ZERO(&some);
  for (size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &some);
  return some;
}

TEST(Processors, FollowTheAffinityMask) {
  cpu_set_t original;
  CPU_ZERO(&original);
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  const std::vector<int> allowed = Allowed(original);
  ASSERT_FALSE(allowed.empty());

  EXPECT_EQ(machine::ProcessorsForThisProcess(), int(allowed.size()));
  // Masks made of the first one and the first two allowed processors.
  for (size_t n : {size_t(1), size_t(2)}) {
    if (n > allowed.size()) continue;
    SCOPED_TRACE(n);
    const cpu_set_t some = FirstOf(allowed, n);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(machine::ProcessorsForThisProcess(), int(n));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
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

// A worker's processors as it finds them when it first runs.
cpu_set_t g_workerMask;
void* ReadMask(void*) {
  CPU_ZERO(&g_workerMask);
  sched_getaffinity(0, sizeof g_workerMask, &g_workerMask);
  return nullptr;
}

// A worker never starts beside its starter where another processor is allowed: of
// two allowed it gets the other alone; with one allowed it shares it.
TEST(Workers, StartApartFromTheirStarter) {
  cpu_set_t original;
  CPU_ZERO(&original);
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  const std::vector<int> allowed = Allowed(original);
  if (allowed.size() < 2) GTEST_SKIP() << "one processor allowed";
  ASSERT_TRUE(machine::workers::Reserve(1));
  for (size_t n : {size_t(2), size_t(1)}) {
    SCOPED_TRACE(n);
    const cpu_set_t some = FirstOf(allowed, n);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    ASSERT_TRUE(machine::workers::Start(ReadMask, nullptr));
    machine::workers::JoinAll();
    // The starter may have moved between the two since; either way the worker has
    // one of them, and only that one.
    EXPECT_EQ(CPU_COUNT(&g_workerMask), 1);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &g_workerMask)) {
        EXPECT_TRUE(CPU_ISSET(c, &some)) << c;
      }
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

}  // namespace
