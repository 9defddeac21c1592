// A quit signal wakes a wait on the quit descriptor, whichever of the program's
// threads the kernel hands it to: the window's idle wait watches that descriptor,
// so a request never waits for the wait's own timeout.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "machine/linux/signals.h"

namespace {

// In a child of its own, so that the test program keeps its handlers. Exit code 0
// when the descriptor turned readable and the request was marked.
int RunInChild(bool otherThreadTakesIt) {
  const pid_t pid = fork();
  if (pid == 0) {
    machine::signals::InstallQuitSignals();
    const int fd = machine::signals::QuitWakeFd();
    if (fd < 0) _exit(2);
    std::atomic<bool> stop{false};
    std::thread other;
    if (otherThreadTakesIt) {
      // Another thread that takes the signal; this one holds it off.
      other = std::thread([&stop] {
        while (!stop.load()) usleep(1000);
      });
      sigset_t term;
      sigemptyset(&term);
      sigaddset(&term, SIGTERM);
      pthread_sigmask(SIG_BLOCK, &term, nullptr);
    }
    kill(getpid(), SIGTERM);
    pollfd p{fd, POLLIN, 0};
    const bool woken = poll(&p, 1, 10000) == 1 && (p.revents & POLLIN);
    stop.store(true);
    if (other.joinable()) other.join();
    _exit(woken && machine::signals::QuitSignalled() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QuitSignals, TheQuitDescriptorTurnsReadableWhicheverThreadTakesTheSignal) {
  EXPECT_EQ(RunInChild(false), 0) << "taken by the waiting thread";
  EXPECT_EQ(RunInChild(true), 0) << "taken by another thread";
}

}  // namespace
