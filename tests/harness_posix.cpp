// The harness's programs on Linux: started with posix_spawn (or fork, for a
// child that must change itself first), waited for with waitpid.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "tests/harness.h"

// POSIX leaves this declaration to the program that uses it.
extern char** environ;

namespace qvtest {

int ThisProcessNumber() { return int(getpid()); }

namespace {
// The monotonic clock keeps run times and deadlines right when the system time is changed.
double SecondsNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
int g_started = 0;
}  // namespace

Started StartProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                     const std::map<std::string, std::string>& env, const std::function<void()>& inChild) {
  Started started;
  started.outputFile = cwd / (".qvtest-output-" + std::to_string(++g_started));
  const fs::path& out = started.outputFile;
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    std::string key = s.substr(0, s.find('='));
    // Names given in env are skipped here and added below, so that no name appears twice.
    if (env.count(key) || key == "QUORVELIXAN_SCRIPT" || key == "QUORVELIXAN_SCREEN") continue;
    envStrings.push_back(s);
  }
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // These pointers lead into the strings, so envStrings must not grow from here on.
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{program.string()};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  started.startSeconds = SecondsNow();
  if (inChild) {
    pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int i = open("/dev/null", O_RDONLY);
      // _exit leaves out the exit handlers and the buffered output that the fork copied from the
      // test program.
      if (chdir(cwd.c_str()) != 0 || o < 0 || i < 0 || dup2(o, 1) < 0 || dup2(o, 2) < 0 || dup2(i, 0) < 0) _exit(126);
      // The environment is set here, so that inChild may add to it too.
      unsetenv("QUORVELIXAN_SCRIPT");
      unsetenv("QUORVELIXAN_SCREEN");
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      inChild();
      // execv passes on the environment as set above and by inChild; envp serves only posix_spawn.
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    if (pid > 0) started.pid = pid;
  } else {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added, so a relative output path would be looked up from the
    // new folder.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing one open file, and so one position, keeps the two streams from overwriting each
    // other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int e = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // On an error pid stays -1, and Finish then returns at once with exit code -1.
    if (e == 0) started.pid = pid;
  }
  return started;
}

RunResult Finish(Started& started, int timeout_ms) {
  RunResult r;
  if (started.pid <= 0) return r;
  int status = 0;
  if (timeout_ms <= 0) {
    // A signal caught by the test program interrupts the wait, which is then taken up again.
    while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    // The time allowed counts from the program's start, not from this call.
    const double deadline = started.startSeconds + timeout_ms / 1000.0;
    while (waitpid(started.pid, &status, WNOHANG) == 0) {
      if (SecondsNow() > deadline) {
        r.timedOut = true;
        kill(started.pid, SIGKILL);
        // Collects the killed child, so no zombie stays, and fills status: SIGKILL gives 128 + 9 =
        // 137.
        waitpid(started.pid, &status, 0);
        break;
      }
      usleep(1000);
    }
  }
  r.seconds = SecondsNow() - started.startSeconds;
  // A second Finish returns early and cannot wait on a process number that has been reused.
  started.pid = -1;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  TakeOutput(started, r);
  return r;
}

}  // namespace qvtest
