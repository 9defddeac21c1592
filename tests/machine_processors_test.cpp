// The processors an engine sizes its workers by: those of this process's affinity
// mask, not those of the machine.
#include <sched.h>

#include <gtest/gtest.h>

#include <vector>

#include "machine/processors.h"

namespace {

TEST(Processors, FollowTheAffinityMask) {
  cpu_set_t original;
  CPU_ZERO(&original);
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  std::vector<int> allowed;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &original)) allowed.push_back(c);
  ASSERT_FALSE(allowed.empty());

  EXPECT_EQ(machine::ProcessorsForThisProcess(), int(allowed.size()));
  // Masks made of the first one and the first two allowed processors.
  for (size_t n : {size_t(1), size_t(2)}) {
    if (n > allowed.size()) continue;
    SCOPED_TRACE(n);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(machine::ProcessorsForThisProcess(), int(n));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
  EXPECT_EQ(machine::ProcessorsForThisProcess(), int(allowed.size()));
}

}  // namespace
