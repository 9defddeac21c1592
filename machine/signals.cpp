#include "machine/signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace machine::signals {
namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int kStopGrace_ms = 250;

volatile sig_atomic_t g_quit = 0;

void OnQuit(int signal) { g_quit = signal; }

sigset_t QuitSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kQuitSignals) sigaddset(&set, s);
  return set;
}

void Nap_ms(int ms) {
  timespec t{0, long(ms) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Collects the child if it has ended; its status in `status`.
bool Collected(pid_t child, int& status) {
  pid_t r = waitpid(child, &status, WNOHANG);
  return r == child || (r < 0 && errno == ECHILD);
}

}  // namespace

void InstallQuitSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnQuit;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : kQuitSignals) sigaction(s, &sa, nullptr);
}

bool QuitSignalled() { return g_quit != 0; }

void StopChild(pid_t child) {
  int status = 0;
  if (child <= 0 || Collected(child, status)) return;
  kill(child, SIGTERM);
  for (int waited = 0; waited < kStopGrace_ms; waited += 2) {
    if (Collected(child, status)) return;
    Nap_ms(2);
  }
  kill(child, SIGKILL);
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

int WaitForChildOrQuit(pid_t child) {
  // The quit signals are held back except inside the wait itself, so that one
  // coming just before it still ends the wait.
  const sigset_t quit = QuitSet();
  sigset_t open;
  sigprocmask(SIG_BLOCK, &quit, &open);
  int pidfd = int(syscall(SYS_pidfd_open, child, 0));
  int status = 0;
  bool ended = false;
  while (!ended && !QuitSignalled()) {
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      int r = ppoll(&p, 1, nullptr, &open);
      if (r < 0 && errno != EINTR) break;
    } else {
      // No process descriptors here (an old kernel): look every millisecond.
      sigprocmask(SIG_SETMASK, &open, nullptr);
      Nap_ms(1);
      sigprocmask(SIG_BLOCK, &quit, nullptr);
    }
    ended = Collected(child, status);
  }
  if (pidfd >= 0) close(pidfd);
  sigprocmask(SIG_SETMASK, &open, nullptr);
  if (ended) return status;
  if (QuitSignalled()) {
    StopChild(child);
    return -1;
  }
  // The wait itself failed: collect the child the plain way.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

}  // namespace machine::signals
