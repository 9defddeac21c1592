// The page's workers (machine/web/workers.cpp), in the module built for threads
// under node with a pool of three: once the first task has run, the tasks run at
// once side by side, never more of them than the pool holds, and the same threads
// serve picture after picture.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <atomic>

#include "machine/processors.h"
#include "machine/workers.h"

namespace {

constexpr int kPool = 3;  // tests/web/node_workers.js

struct Meeting {
  std::atomic<int> arrived{0};
  std::atomic<int> left{0};
};

// Returns only once every task of the round has arrived: with fewer threads than
// tasks running at once, the test hangs (and CTest's timeout fails it).
void* Meet(void* arg) {
  Meeting& m = *static_cast<Meeting*>(arg);
  m.arrived.fetch_add(1);
  while (m.arrived.load() < kPool) {
  }
  m.left.fetch_add(1);
  return nullptr;
}

void* Nothing(void*) { return nullptr; }

TEST(PageWorkers, ThePoolsThreadsRunSideBySideRoundAfterRound) {
  EXPECT_EQ(machine::ProcessorsForThisProcess(), 1 + kPool);
  machine::workers::JoinAll();  // a picture's, drawn before
  // More room asked for than the pool holds: only the pool's threads are made,
  // since a thread beyond it would wait for the page's turn.
  ASSERT_TRUE(machine::workers::Reserve(8));
  // Until a task has run on a worker, one worker (EngineDraw's picture may have run one).
  ASSERT_TRUE(machine::workers::Start(Nothing, nullptr));
  machine::workers::JoinAll();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Meeting m;
    for (int i = 0; i < kPool; ++i) ASSERT_TRUE(machine::workers::Start(Meet, &m));
    EXPECT_FALSE(machine::workers::Start(Meet, &m));
    EXPECT_EQ(machine::workers::Started(), kPool);
    machine::workers::JoinAll();
    EXPECT_EQ(m.left.load(), kPool);
    EXPECT_EQ(machine::workers::Started(), 0);
  }
}

}  // namespace

// The pool's threads would keep node alive after main: the end of the tests ends them.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  emscripten_force_exit(RUN_ALL_TESTS());
}
