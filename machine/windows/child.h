#pragma once
// The program that RunProgram started, as the Windows machine's signals wait for
// it. Private to the Windows machine.
#include <windows.h>

namespace machine::child {

// The running child's process and its number, set by RunProgram while it runs.
void Set(HANDLE process, DWORD id);
void Clear();

// Its exit code, once WaitForChildOrQuit has seen it end.
DWORD ExitCode();

}  // namespace machine::child
