// The pointer-to-plane mapping of the SIZE tools, which no file shows to the last
// digit: the parameter and picture files keep 15 digits.
#include <gtest/gtest.h>

#include "shell/picker/view_tools.h"

namespace {

// With the start view the exact value at column c is (c - 435) / 39 and at row r
// (r - 180) / 29; each is a single division here, rounded to the shell's real.
// The mapping must give exactly that real everywhere: a plain double evaluation
// misses it at more than half of the columns and rows.
TEST(PlaneValue, StartViewGivesTheNearestRealAtEveryColumnAndRow) {
  struct Case {
    const char* what;
    int first, last, centre, steps, divisor;
  };
  const Case cases[] = {
      {"columns", 240, 630, 435, 390, 39},
      {"rows", 35, 325, 180, 290, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int wrong = 0;
    for (int p = c.first; p <= c.last; ++p) {
      double want = double(static_cast<long double>(p - c.centre) / c.divisor);
      double got = shell::PlaneValue(-5.0, 5.0, c.steps, p - c.first);
      if (got != want && wrong++ < 5) ADD_FAILURE() << "at " << p << ": " << got << " instead of " << want;
    }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(shell::PlaneValue(-5.0, 5.0, 390, 195), 0.0);
  EXPECT_EQ(shell::PlaneValue(-5.0, 5.0, 390, 0), -5.0);
  EXPECT_EQ(shell::PlaneValue(-5.0, 5.0, 390, 390), 5.0);
}

// Column 241 of the start view, to twelve digits.
TEST(PlaneValue, ColumnNextToTheLeftEdge) { EXPECT_NEAR(shell::PlaneValue(-5.0, 5.0, 390, 1), -4.97435897436, 5e-12); }

}  // namespace
