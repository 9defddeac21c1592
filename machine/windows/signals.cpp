// The requests to end on Windows: the console's control events (Ctrl+C, Ctrl+Break,
// the console closed, the user logging off, the system shutting down) mark the
// request, which the display looks at in every poll, as the Linux signals do.
#include <windows.h>

#include <atomic>

#include "machine/linux/signals.h"
#include "machine/windows/child.h"

namespace machine::signals {
namespace {

constexpr int kStopGrace_ms = 250;

std::atomic<DWORD> g_quit{0};
HANDLE g_quitEvent = nullptr;  // set with the request, so that a wait ends at once

HANDLE g_child = nullptr;
DWORD g_childId = 0;
DWORD g_exitCode = 0;

BOOL WINAPI OnControl(DWORD event) {
  g_quit.store(event + 1);
  if (g_quitEvent) SetEvent(g_quitEvent);
  // The console's close, a log-off or a shutdown ends the process once this
  // returns: the program is given the moment it needs to end by itself.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(5000);
  return TRUE;
}

}  // namespace

// A program started with Ctrl+C ignored (as a parent that made a new process group
// leaves it) takes it again: the console's own handling is put back.
void PutBackDefaults() { SetConsoleCtrlHandler(nullptr, FALSE); }

void InstallQuitSignals() {
  if (!g_quitEvent) g_quitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

bool QuitSignalled() { return g_quit.load() != 0; }

void StopChild(pid_t child) {
  if (!g_child || DWORD(child) != g_childId) return;
  if (WaitForSingleObject(g_child, 0) == WAIT_OBJECT_0) return;
  // An engine has no console of its own to be asked on: it is ended.
  TerminateProcess(g_child, 1);
  WaitForSingleObject(g_child, kStopGrace_ms * 4);
}

int WaitForChildOrQuit(pid_t child) { return WaitForChildOrQuit(child, -1); }

int WaitForChildOrQuit(pid_t child, int limit_ms) {
  if (!g_child || DWORD(child) != g_childId) return -1;
  HANDLE both[2] = {g_child, g_quitEvent};
  const ULONGLONG deadline = limit_ms < 0 ? 0 : GetTickCount64() + ULONGLONG(limit_ms);
  for (;;) {
    if (QuitSignalled()) break;
    const DWORD r = WaitForMultipleObjects(g_quitEvent ? 2 : 1, both, FALSE, 50);
    if (r == WAIT_OBJECT_0) {
      GetExitCodeProcess(g_child, &g_exitCode);
      return 0;
    }
    if (limit_ms >= 0 && GetTickCount64() >= deadline) return -2;
  }
  StopChild(child);
  return -1;
}

}  // namespace machine::signals

namespace machine::child {

void Set(HANDLE process, DWORD id) {
  signals::g_child = process;
  signals::g_childId = id;
  signals::g_exitCode = 0;
}

void Clear() {
  signals::g_child = nullptr;
  signals::g_childId = 0;
}

bool Ended() {
  if (!signals::g_child || WaitForSingleObject(signals::g_child, 0) != WAIT_OBJECT_0) return false;
  GetExitCodeProcess(signals::g_child, &signals::g_exitCode);
  return true;
}

HANDLE Process() { return signals::g_child; }

DWORD ExitCode() { return signals::g_exitCode; }

}  // namespace machine::child
