// The terminal and the local time on a POSIX system: Linux, and the page.
#include "machine/host.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace machine::host {

// Asks the system about standard output and the local time, creates text files that must not exist
// yet, and parses numbers.
bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

int TerminalRows() {
  winsize size{};
  // Zero rows means that the height is unknown.
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

void LocalNow(std::tm& tm, int& hundredths) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  localtime_r(&tv.tv_sec, &tm);
  // Microseconds to 0..99: 987654 gives 98.
  hundredths = int(tv.tv_usec / 10000);
}

std::FILE* CreateNewText(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "w");
  // Without a stream, the descriptor is still ours to close.
  if (!f) close(fd);
  return f;
}

long double TextToLongDouble(std::string_view text) { return std::strtold(std::string(text).c_str(), nullptr); }

}  // namespace machine::host
