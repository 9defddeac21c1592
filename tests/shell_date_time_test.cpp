// The texts of the date box, the clock and the shell's DateText.
#include <gtest/gtest.h>

#include "machine/clock.h"
#include "shell/date_time.h"

namespace {

// Runs sample moments through the three formatters and compares each whole text.
TEST(DateAndTime, BoxTextsAndDateText) {
  struct Case {
    int month, day, year, hour, minute, second;
    const char *dateBox, *timeBox, *dateText;
  };
  // Hours 0 and 12 keep their number, while 13 becomes 01 and 23 becomes 11; only the boxes pad to
  // two digits.
  const Case cases[] = {
      {3, 2, 1995, 0, 30, 0, "03/02/1995", "00:30:00", "3/2/1995"},
      {3, 2, 1995, 12, 30, 0, "03/02/1995", "12:30:00", "3/2/1995"},
      {3, 2, 1995, 13, 30, 0, "03/02/1995", "01:30:00", "3/2/1995"},
      {12, 31, 2026, 23, 59, 59, "12/31/2026", "11:59:59", "12/31/2026"},
  };
  for (const Case& c : cases) {
    machine::clock::DateTime t;
    t.year = c.year, t.month = c.month, t.day = c.day, t.hour = c.hour, t.minute = c.minute, t.second = c.second;
    // Three cases share a date, so the time text tells them apart.
    SCOPED_TRACE(c.timeBox);
    EXPECT_EQ(shell::DateBoxText(t), c.dateBox);
    EXPECT_EQ(shell::TimeBoxText(t), c.timeBox);
    EXPECT_EQ(shell::DateTextOf(t), c.dateText);
  }
}

}  // namespace
