#include "machine/linux/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "machine/linux/containment.h"

namespace machine::signals {

// A child ended by SIGKILL has the wait status of the signal's number alone.
static_assert(kForcedEndStatus == SIGKILL);

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int kStopGrace_ms = 250;

volatile sig_atomic_t g_quit = 0;
int g_wake[2] = {-1, -1};  // a byte written at every request; the read end is QuitWakeFd

void OnQuit(int signal) {
  g_quit = signal;
  if (g_wake[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe is already readable: the byte may be dropped.
    [[maybe_unused]] ssize_t written = write(g_wake[1], &byte, 1);
    errno = saved;
  }
}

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

// What a child whose end could not be learned counts as: a failure.
constexpr int kLostStatus = 255 << 8;

// Collects the child if it has ended; its status in `status`.
bool Collected(pid_t child, int& status) {
  pid_t r = waitpid(child, &status, WNOHANG);
  if (r < 0 && errno == ECHILD) status = kLostStatus;
  return r == child || (r < 0 && errno == ECHILD);
}

}  // namespace

void PutBackDefaults() {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  // First: with SIGCHLD ignored every child is collected unseen, its status lost.
  sigaction(SIGCHLD, &byDefault, nullptr);
  for (int s = 1; s < SIGRTMIN; ++s) {
    struct sigaction was {};
    if (s == SIGKILL || s == SIGSTOP || sigaction(s, nullptr, &was) != 0 || was.sa_handler != SIG_IGN) continue;
    bool quit = false;
    for (int q : kQuitSignals) quit = quit || q == s;
    // An ending signal ignored on purpose (nohup) stays so; see InstallQuitSignals.
    if (!quit) sigaction(s, &byDefault, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void InstallQuitSignals() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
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

int QuitWakeFd() { return g_wake[0]; }

void StopChild(pid_t child) {
  int status = 0;
  if (child <= 0) return;
  if (!Collected(child, status)) {
    // The child and its group (what it started); the child itself as well should
    // it not have made its group yet.
    for (pid_t to : {-child, child}) kill(to, SIGTERM);
    // A stopped child takes its SIGTERM only once it goes on.
    for (pid_t to : {-child, child}) kill(to, SIGCONT);
    bool ended = false;
    for (int waited = 0; waited < kStopGrace_ms && !ended; waited += 2) {
      ended = Collected(child, status);
      if (!ended) Nap_ms(2);
    }
    if (!ended) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  containment::EndRun(child);
}

int WaitForChildOrQuit(pid_t child) { return WaitForChildOrQuit(child, -1); }

int WaitForChildOrQuit(pid_t child, int limit_ms) {
  // The child's end and the quit signals are held back and taken here, so that
  // one coming just before the wait still ends it, and no descriptor is needed.
  sigset_t wake = QuitSet();
  sigaddset(&wake, SIGCHLD);
  sigset_t open;
  sigprocmask(SIG_BLOCK, &wake, &open);
  int status = 0;
  bool ended = false;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    ended = Collected(child, status);
    if (ended || QuitSignalled()) break;
    if (limit_ms >= 0) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= limit_ms) {
        sigprocmask(SIG_SETMASK, &open, nullptr);
        return -2;
      }
    }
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
