#include "machine/processors.h"

#include <windows.h>

namespace machine {

int ProcessorsForThisProcess() {
  // The process's affinity mask, so that a program held to some processors counts
  // only those.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return __builtin_popcountll(process);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? int(info.dwNumberOfProcessors) : 1;
}

}  // namespace machine
