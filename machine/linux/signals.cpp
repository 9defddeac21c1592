#include "machine/linux/signals.h"

#include <signal.h>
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
  for (int s : kQuitSignals) {
    // One that the starter chose to ignore (nohup, a background job's SIGINT)
    // stays ignored.
    struct sigaction was {};
    if (sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(s, &sa, nullptr);
  }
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
  // The child's end and the quit signals are held back and taken here, so that
  // one coming just before the wait still ends it, and no descriptor is needed.
  sigset_t wake = QuitSet();
  sigaddset(&wake, SIGCHLD);
  sigset_t open;
  sigprocmask(SIG_BLOCK, &wake, &open);
  int status = 0;
  bool ended = false;
  for (;;) {
    ended = Collected(child, status);
    if (ended || QuitSignalled()) break;
    // The timeout is only a safety net should the child's signal go elsewhere.
    timespec t{0, 50 * 1000000L};
    int s = sigtimedwait(&wake, nullptr, &t);
    if (s > 0 && s != SIGCHLD) g_quit = s;
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  if (ended) return status;
  StopChild(child);
  return -1;
}

}  // namespace machine::signals
