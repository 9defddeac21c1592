#pragma once
// The real-time clock: date and time of day, from the host or, headless, from the
// machine's own time. The page has no headless machine: its clock is the browser's.
#include <cstdint>

namespace machine::clock {

struct DateTime {
  int year = 0, month = 0, day = 0;      // 1..12, 1..31
  int hour = 0, minute = 0, second = 0;  // 0..23
  int hundredths = 0;
};

DateTime Now();

}  // namespace machine::clock

namespace machine::clock {

// Headless: from machine time `at_ms` on, the clock reports `base` plus the machine
// time gone by since. Called by the headless runner for the script's clock lines.
void SetMachineClock(const DateTime& base, uint64_t at_ms);

}  // namespace machine::clock
