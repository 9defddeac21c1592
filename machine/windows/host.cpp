/*
 * Answers questions about the console and the local time, creates new files for writing, reads
 * decimal text as a long double and sets environment variables. The functions share no state and
 * need no order of calls.
 */
#include "machine/host.h"

#include <io.h>
#include <windows.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

#include "machine/extended_float.h"
#include "machine/windows/environment.h"
#include "machine/windows/wide.h"

namespace machine::host {

bool OutputIsTerminal() { return _isatty(1) != 0; }

int TerminalRows() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // Output sent to a file or a pipe has no screen buffer, so the answer is then 0.
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  // Both edges belong to the window: top 0 and bottom 24 make 25 rows.
  return info.srWindow.Bottom - info.srWindow.Top + 1;
}

void LocalNow(std::tm& tm, int& hundredths) {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  // Cleared first, so tm_yday and tm_isdst stay 0; nothing here works them out.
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

std::FILE* CreateNewText(const std::string& path) {
  HANDLE h = CreateFileW(wide::From(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // Failures other than these, a missing folder among them, read as ENOENT.
    errno = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? EEXIST : e == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "wb");
  // The descriptor owns the handle by now, so closing it closes both.
  if (!f) _close(fd);
  return f;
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
