#include "machine/linux/containment.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "machine/adapter.h"

namespace machine::containment {
namespace {

// How long the end of a run may take to collect what the engine left, and how
// many times the watcher looks again for holders of the screen.
constexpr int kSweep_ms = 3000;
constexpr int kWatcherPasses = 200;

bool g_prepared = false;
int g_watcher = -1;  // the shell's end of the line to the watcher; -1 without one

void Nap_ms(int ms) {
  timespec t{0, long(ms) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// ---- The watcher: a copy of a process with threads, so only system calls ----

struct Dirent64 {
  ino64_t ino;
  off64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// "prefix" + number + "suffix" into out (at least 64 bytes).
void PathOf(char* out, const char* prefix, const char* number, const char* suffix) {
  size_t n = 0;
  for (const char* p : {prefix, number, suffix})
    for (; *p && n < 63; ++p) out[n++] = *p;
  out[n] = '\0';
}

bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

long Number(const char* s) {
  long n = 0;
  for (; *s >= '0' && *s <= '9'; ++s) n = n * 10 + (*s - '0');
  return n;
}

// Calls each(name) for the entries of a directory; false when it cannot be read.
template <typename Each>
bool ForEntries(const char* dir, Each each) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(8) char buffer[4096];  // on the stack: the scans nest
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      auto* e = reinterpret_cast<Dirent64*>(buffer + at);
      at += e->reclen;
      if (e->name[0] != '.') each(e->name, fd);
    }
  }
  close(fd);
  return true;
}

// Whether /proc/PID has the screen open or mapped.
bool HoldsScreen(const char* pid, dev_t dev, ino_t ino) {
  char path[64];
  PathOf(path, "/proc/", pid, "/fd");
  bool holds = false;
  ForEntries(path, [&](const char* fd, int) {
    char link[64];
    PathOf(path, "/proc/", pid, "/fd/");
    PathOf(link, path, fd, "");
    struct stat st {};
    if (!holds && stat(link, &st) == 0 && st.st_dev == dev && st.st_ino == ino) holds = true;
  });
  if (holds) return true;
  // The maps name the file and its inode: "... inode   /memfd:quorvelixan-screen (deleted)".
  PathOf(path, "/proc/", pid, "/maps");
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  static char line[512];
  size_t used = 0;
  bool eof = false;
  while (!holds && !eof) {
    ssize_t got = read(fd, line + used, sizeof line - 1 - used);
    if (got <= 0) eof = true, got = 0;
    used += size_t(got);
    line[used] = '\0';
    char* end = nullptr;
    while (!holds && (end = static_cast<char*>(memchr(line, '\n', used))) != nullptr) {
      *end = '\0';
      if (strstr(line, "memfd:quorvelixan-screen")) {
        // The fifth field is the inode.
        const char* p = line;
        for (int field = 0; field < 4 && p; ++field) {
          p = strchr(p, ' ');
          while (p && *p == ' ') ++p;
        }
        if (p && ino_t(Number(p)) == ino) holds = true;
      }
      size_t rest = used - size_t(end + 1 - line);
      memmove(line, end + 1, rest);
      used = rest;
      line[used] = '\0';
    }
    if (used == sizeof line - 1) used = 0;  // a line longer than the buffer names no memfd of ours
  }
  close(fd);
  return holds;
}

[[noreturn]] void Watch(int line, dev_t dev, ino_t ino) {
  setsid();  // out of the terminal's job control: the shell's Ctrl-C is not the watcher's
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) sigaction(s, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nothing of the shell's is held on to (a pipe a reader waits on, the display).
  ForEntries("/proc/self/fd", [line](const char* name, int dirFd) {
    int fd = int(Number(name));
    if (fd != line && fd != dirFd) close(fd);
  });
  const pid_t self = getpid();
  pid_t group = 0;
  for (;;) {
    pid_t got = 0;
    ssize_t n = recv(line, &got, sizeof got, MSG_WAITALL);
    if (n == ssize_t(sizeof got)) {
      group = got;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // the shell is gone
  }
  if (group > 0) kill(-group, SIGKILL);
  for (int pass = 0; pass < kWatcherPasses; ++pass) {
    bool found = false;
    ForEntries("/proc", [&](const char* pid, int) {
      if (!AllDigits(pid) || pid_t(Number(pid)) == self) return;
      if (HoldsScreen(pid, dev, ino)) {
        kill(pid_t(Number(pid)), SIGKILL);
        found = true;
      }
    });
    if (group > 0) kill(-group, SIGKILL);
    if (!found) break;
    Nap_ms(10);
  }
  _exit(0);
}

void StartWatcher() {
  const char* text = std::getenv(kScreenVariable);
  struct stat screen {};
  if (!text || fstat(std::atoi(text), &screen) != 0) return;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  // Two forks: the watcher is no child of the shell, so that the shell's children
  // are only what its runs left.
  const pid_t between = fork();
  if (between == 0) {
    close(ends[0]);
    if (fork() == 0) Watch(ends[1], screen.st_dev, screen.st_ino);
    _exit(0);
  }
  close(ends[1]);
  if (between < 0) {
    close(ends[0]);
    return;
  }
  int status = 0;
  while (waitpid(between, &status, 0) < 0 && errno == EINTR) {
  }
  g_watcher = ends[0];
}

void Tell(pid_t group) {
  if (g_watcher < 0) return;
  while (send(g_watcher, &group, sizeof group, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

// Children the shell had before the run (none, as a rule): not the run's to end.
std::vector<pid_t> g_before;

// Calls each(pid, state) for every child of the shell (state Z: ended, not collected).
template <typename Each>
void ForChildren(Each each) {
  const long self = long(getpid());
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* e = readdir(proc)) {
    if (!AllDigits(e->d_name)) continue;
    char path[64];
    PathOf(path, "/proc/", e->d_name, "/stat");
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[512];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) continue;
    text[got] = '\0';
    // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
    const char* close = strrchr(text, ')');
    if (!close || close[1] == '\0' || close[2] == '\0') continue;
    const char* ppid = strchr(close + 3, ' ');
    if (ppid && Number(ppid + 1) == self) each(pid_t(Number(e->d_name)), close[2]);
  }
  closedir(proc);
}

}  // namespace

void Prepare() {
  if (g_prepared) return;
  g_prepared = true;
  StartWatcher();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void BeforeRun() {
  g_before.clear();
  siginfo_t info{};
  if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
    ForChildren([](pid_t child, char) { g_before.push_back(child); });
}

void RunStarted(pid_t group) {
  if (group > 0) Tell(group);
}

void EndRun(pid_t group) {
  if (group > 0) kill(-group, SIGKILL);
  auto before = [](pid_t child) { return std::find(g_before.begin(), g_before.end(), child) != g_before.end(); };
  for (int waited = 0; waited < kSweep_ms; ++waited) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD) break;  // no child at all
    // The run's children, come back to the shell from what the engine started:
    // the living ended, the ended collected.
    bool any = false;
    ForChildren([&](pid_t child, char state) {
      if (before(child)) return;
      any = true;
      int status = 0;
      if (state == 'Z') waitpid(child, &status, WNOHANG);
      else kill(child, SIGKILL);
    });
    if (!any) break;
    if (group > 0) kill(-group, SIGKILL);
    Nap_ms(1);
  }
  Tell(0);
}

}  // namespace machine::containment
