/*
 * Runs a program from the current directory, waits for it and reports whether it started and how
 * it ended. The name is checked before it is resolved, and the wait goes through the display
 * rather than a direct waitpid here.
 */
#include "machine/run_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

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
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with every signal at its default and none blocked, whatever
  // the shell arranged for itself.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags the two signal sets given above would be ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {path.data(), nullptr};
  // Buffered text goes out first, so that it comes before what the child writes to the same
  // output.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = -1;
  int e = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (e != 0) return result;
  result.started = true;
  int status = display::WaitForChild(pid);
  if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace machine::dos
