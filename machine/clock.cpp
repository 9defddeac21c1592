/*
 * Now() answers from the host's local time or, headless, adds the machine time gone by since
 * g_base_at_ms to g_base. The headless sum goes through a count of days, so carries over midnight,
 * month ends and leap days need no special cases. SetMachineClock replaces both halves of that
 * anchor together.
 */
#include "machine/clock.h"

#include <ctime>

#include "machine/display.h"
#include "machine/host.h"

namespace machine::clock {
namespace {

// Headless start: a fixed moment, so that every run of a script shows the same clock.
DateTime g_base{2000, 1, 1, 12, 0, 0, 0};
uint64_t g_base_at_ms = 0;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
long long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last: 2000-02-29 becomes year 1999 with
  // doy 365.
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  // Division truncates towards zero; the offset makes it round down for days before the era's
  // start.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  // Here mp is 0 for March, so 10 and 11 are January and February of the next civil year.
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

}  // namespace

void SetMachineClock(const DateTime& base, uint64_t at_ms) {
  g_base = base;
  g_base_at_ms = at_ms;
}

DateTime Now() {
  DateTime t;
  if (display::Headless()) {
    long long ms = (DaysFromCivil(g_base.year, g_base.month, g_base.day) * 86400LL + g_base.hour * 3600LL +
                    g_base.minute * 60LL + g_base.second) *
                       1000LL +
                   g_base.hundredths * 10LL + (long long)(display::Now_ms() - g_base_at_ms);
    long long secs = ms / 1000;
    CivilFromDays(secs / 86400, t.year, t.month, t.day);
    long long s = secs % 86400;
    t.hour = int(s / 3600);
    t.minute = int(s / 60 % 60);
    t.second = int(s % 60);
    // Milliseconds below a hundredth are dropped: 1239 gives second 1, hundredths 23.
    t.hundredths = int(ms % 1000 / 10);
    return t;
  }
  std::tm tm{};
  int hundredths = 0;
  host::LocalNow(tm, hundredths);
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.hundredths = hundredths;
  return t;
}

}  // namespace machine::clock
