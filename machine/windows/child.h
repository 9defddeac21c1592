#pragma once
// The program that RunProgram started, as the Windows machine's signals wait for
// it. Private to the Windows machine.
#include <windows.h>

namespace machine::child {

// The running child's process and its number, set by RunProgram while it runs.
void Set(HANDLE process, DWORD id);
void Clear();

// Whether it has ended; its exit code is kept then.
bool Ended();
// The process, for a wait that also takes window messages; null when none runs.
HANDLE Process();

// Its exit code, once WaitForChildOrQuit or Ended has seen it end.
DWORD ExitCode();

}  // namespace machine::child
