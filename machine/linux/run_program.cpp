#include "machine/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "machine/display.h"
#include "machine/dos.h"

extern char** environ;

namespace machine::dos {

RunResult RunProgram(std::string_view name) {
  RunResult result;
  if (name.empty() || !IsPlainName(name)) return result;
  std::string path = "./" + ResolveName(name);
  char* argv[] = {path.data(), nullptr};
  const bool stopBeforeExec = StopBeforeExec();
  // The child says through this pipe why its exec failed; it closes on exec, so
  // it is empty when the program started. No child sees either end.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return result;
  std::fflush(stdout);
  std::fflush(stderr);
  // A plain fork, not the spawn of the C library: that holds the shell in the
  // kernel until the child has gone on to its exec, so a child stopped before it
  // would keep the shell from ending. Every signal is held back across the fork,
  // so that no handler of the shell's runs in the child.
  sigset_t all, was;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &was);
  const pid_t shell = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // In the child, only calls that are safe after a fork. The shell's end is the
    // child's, even while it is stopped (SIGKILL acts on a stopped process); the
    // request carries over the exec, so the program has it from its first moment.
    // A shell that ended before the request was made is seen here.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != shell) _exit(127);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &byDefault, nullptr);
    if (stopBeforeExec) raise(SIGSTOP);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(path.c_str(), argv, environ);
    const int why = errno;
    ssize_t told = write(report[1], &why, sizeof why);
    (void)told;
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, &was, nullptr);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return result;
  }
  int status = display::WaitForChild(pid);
  // The child has ended, so the pipe holds all it will ever hold.
  int why = 0;
  ssize_t got;
  while ((got = read(report[0], &why, sizeof why)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == ssize_t(sizeof why)) return result;
  result.started = true;
  if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace machine::dos
