#include "machine/run_program.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "machine/display.h"
#include "machine/dos.h"
#include "machine/linux/containment.h"

extern char** environ;

// How a program is started. The child must end with the shell in every case:
// stopped, just started, or not yet at its exec. So, before the exec, it asks for
// SIGKILL at its parent's end (SIGKILL acts on a stopped process too), a request
// that carries over to the program's first moment, and then looks whether the
// shell ended before it asked.
//
// The C library's spawn cannot make that request, and it holds its caller in the
// kernel until the child has gone on to its exec: a child stopped before it would
// keep the shell from ending at all. A plain fork holds nothing, but copying the
// shell's address space adds about half an engine's start to every MAKE. So the
// child is made as the spawn makes it, sharing the shell's memory until its exec,
// but by a thread of its own, the spawner, which alone waits in the kernel while
// the shell waits for the child as for any other. The spawner lives as long as
// the shell: it is the parent whose end the child watches.

namespace machine::dos {
namespace {

// All the child may use, made before it starts.
struct ChildPlan {
  const char* path = nullptr;
  char** argv = nullptr;
  char** envp = nullptr;
  pid_t shell = 0;
  bool stopBeforeExec = false;
  std::atomic<int> execError{0};  // why the exec failed; 0 while it has not
};

constexpr int kChildStack_bytes = 64 * 1024;

// In the child, with the shell's memory and the thread storage of the thread that
// made it (held in the kernel meanwhile): only calls that are safe there, and no
// write to the shell's memory but execError. Every signal is blocked on entry, so
// no handler of the shell's runs here.
__attribute__((no_sanitize("address", "undefined"))) int Child(void* arg) {
  auto* plan = static_cast<ChildPlan*>(arg);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != plan->shell) _exit(127);
  // A group of its own, ended whole with the run.
  setpgid(0, 0);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &byDefault, nullptr);
  // Not the terminal's foreground group: a write there must not stop the engine.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTTOU, &ignore, nullptr);
  // (raise() would signal the spawner: the thread storage is its.)
  if (plan->stopBeforeExec) kill(getpid(), SIGSTOP);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(plan->path, plan->argv, plan->envp);
  plan->execError.store(errno ? errno : ENOEXEC);
  _exit(127);
}

struct Spawner {
  std::mutex m;
  std::condition_variable cv;
  bool threaded = false;      // false: no thread could start, the shell makes its child itself
  ChildPlan* plan = nullptr;  // asked for, not yet answered
  bool answered = false;
  pid_t pid = -1;   // the answer: the child, or -1 when none could be made
  pid_t named = 0;  // the child's number, set by the kernel before it runs
  alignas(64) char stack[kChildStack_bytes];
};

// Returns once the child has gone on to its exec, or ended.
pid_t MakeChild(Spawner* s, ChildPlan* plan) {
  return clone(Child, s->stack + sizeof s->stack, CLONE_VM | CLONE_VFORK | CLONE_PARENT_SETTID | SIGCHLD, plan,
               &s->named);
}

void* SpawnerLoop(void* arg) {
  auto* s = static_cast<Spawner*>(arg);
  for (;;) {
    ChildPlan* plan = nullptr;
    {
      std::unique_lock<std::mutex> lock(s->m);
      s->cv.wait(lock, [s] { return s->plan != nullptr; });
      plan = s->plan;
    }
    const pid_t pid = MakeChild(s, plan);
    {
      std::lock_guard<std::mutex> lock(s->m);
      s->pid = pid;
      s->plan = nullptr;
      s->answered = true;
    }
    s->cv.notify_all();
  }
}

// The spawner, started at the first program run.
Spawner& TheSpawner() {
  static Spawner* const spawner = [] {
    auto* s = new Spawner;
    // Every signal blocked in the spawner: the shell's go to the shell's thread.
    sigset_t all, was;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &was);
    pthread_t thread;
    s->threaded = pthread_create(&thread, nullptr, SpawnerLoop, s) == 0;
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    if (s->threaded) pthread_detach(thread);
    return s;
  }();
  return *spawner;
}

// The child made by the spawner; its number as soon as the kernel has given it,
// since the spawner answers only once the child has gone on to its exec, which a
// stopped child never does. Without a spawner the shell makes the child itself
// and is held until then.
pid_t StartChild(Spawner& s, ChildPlan& plan) {
  if (!s.threaded) {
    sigset_t all, was;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &was);
    const pid_t pid = MakeChild(&s, &plan);
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    return pid;
  }
  std::unique_lock<std::mutex> lock(s.m);
  s.plan = &plan;
  s.answered = false;
  __atomic_store_n(&s.named, 0, __ATOMIC_RELAXED);
  s.cv.notify_all();
  while (!s.answered && __atomic_load_n(&s.named, __ATOMIC_ACQUIRE) == 0)
    s.cv.wait_for(lock, std::chrono::microseconds(200));
  return s.answered ? s.pid : __atomic_load_n(&s.named, __ATOMIC_ACQUIRE);
}

// Once the child has ended, the spawner is free again.
void FreeSpawner(Spawner& s) {
  if (!s.threaded) return;
  std::unique_lock<std::mutex> lock(s.m);
  s.cv.wait(lock, [&s] { return s.answered; });
}

}  // namespace

RunResult RunProgram(std::string_view name) {
  RunResult result;
  if (name.empty() || !IsPlainName(name)) return result;
  std::string path = "./" + ResolveName(name);
  char* argv[] = {path.data(), nullptr};
  ChildPlan plan;
  plan.path = path.c_str();
  plan.argv = argv;
  plan.envp = environ;
  plan.shell = getpid();
  plan.stopBeforeExec = StopBeforeExec();
  std::fflush(stdout);
  std::fflush(stderr);
  containment::Prepare();
  containment::BeforeRun();
  Spawner& spawner = TheSpawner();
  const pid_t pid = StartChild(spawner, plan);
  if (pid <= 0) {
    FreeSpawner(spawner);
    return result;
  }
  // Set from both sides, so that it holds whichever runs first.
  setpgid(pid, pid);
  containment::RunStarted(pid);
  const int status = display::WaitForChild(pid);
  FreeSpawner(spawner);
  containment::EndRun(pid);
  if (plan.execError.load() != 0) return result;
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
