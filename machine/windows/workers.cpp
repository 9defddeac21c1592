#include "machine/workers.h"

#include <windows.h>

#include <vector>

#include "machine/windows/x87.h"

namespace machine::workers {

namespace {

constexpr size_t kStack = 512 * 1024;  // a worker's calls go a few frames deep

struct Task {
  void* (*fn)(void*);
  void* arg;
};

struct Pool {
  size_t slots = 0;
  std::vector<HANDLE> threads;
  std::vector<Task> tasks;  // sized by Reserve, so a running worker's task never moves
};

// Never destroyed: threads of a finished picture may still be ending when the
// process's exit runs its destructors.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

DWORD WINAPI Run(void* arg) {
  // A thread of the system starts at double precision; the columns are computed
  // at the full extended precision that the program's first thread has.
  x87::SetFullPrecision();
  const Task* task = static_cast<const Task*>(arg);
  task->fn(task->arg);
  return 0;
}

// The processors this process may run on but the caller's, where there is another
// (a process of more than 64 processors keeps to its group, as Windows gives it).
DWORD_PTR ApartFromCaller() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  const DWORD here = GetCurrentProcessorNumber();
  const DWORD_PTR apart = here < sizeof(DWORD_PTR) * 8 ? process & ~(DWORD_PTR(1) << here) : process;
  return apart != 0 && apart != process ? apart : 0;
}

}  // namespace

bool Reserve(size_t count) {
  Pool& p = ThePool();
  if (count <= p.slots) return true;
  if (!p.threads.empty()) return false;  // their tasks must stay where they are
  p.tasks.resize(count);
  p.slots = count;
  return true;
}

bool Start(void* (*fn)(void*), void* arg) {
  Pool& p = ThePool();
  if (p.threads.size() >= p.slots) return false;
  Task& task = p.tasks[p.threads.size()];
  task = Task{fn, arg};
  // Started suspended, so that it first runs apart from the drawing thread, which
  // the scheduler would otherwise share with it for the whole picture.
  HANDLE t = CreateThread(nullptr, kStack, Run, &task, STACK_SIZE_PARAM_IS_A_RESERVATION | CREATE_SUSPENDED, nullptr);
  if (!t) return false;
  if (const DWORD_PTR apart = ApartFromCaller()) SetThreadAffinityMask(t, apart);
  ResumeThread(t);
  p.threads.push_back(t);
  return true;
}

void JoinAll() {
  Pool& p = ThePool();
  for (HANDLE t : p.threads) {
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
  p.threads.clear();
}

int Started() { return int(ThePool().threads.size()); }

}  // namespace machine::workers
