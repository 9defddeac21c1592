#include "machine/host.h"

#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "machine/extended_float.h"
#include "machine/windows/environment.h"

namespace machine::host {

bool OutputIsTerminal() { return _isatty(1) != 0; }

int TerminalRows() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return info.srWindow.Bottom - info.srWindow.Top + 1;
}

void LocalNow(std::tm& tm, int& hundredths) {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  tm = std::tm{};
  tm.tm_year = t.wYear - 1900;
  tm.tm_mon = t.wMonth - 1;
  tm.tm_mday = t.wDay;
  tm.tm_hour = t.wHour;
  tm.tm_min = t.wMinute;
  tm.tm_sec = t.wSecond;
  tm.tm_wday = t.wDayOfWeek;
  hundredths = t.wMilliseconds / 10;
}

// The C library's strtold rounds some values wrongly (just below a power of two at
// huge exponents) and reads text with no digits as -0: the project's own exact
// conversion reads it instead.
long double TextToLongDouble(std::string_view text) { return ToLongDouble(SoftExtendedFromDecimal(text)); }

}  // namespace machine::host

namespace machine::environment {

void Set(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
  SetEnvironmentVariableA(name.c_str(), value.c_str());
}

}  // namespace machine::environment
