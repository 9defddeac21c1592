#include "machine/processors.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>

namespace machine {

int ProcessorsForThisProcess() {
  // A kernel built for more processors than a cpu_set_t holds refuses the small mask
  // (EINVAL): grow it until the kernel takes it.
  int cpus = CPU_SETSIZE;
  for (int tries = 0; tries < 8; ++tries, cpus *= 2) {
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    int count = 0;
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int error = errno;
    if (read) count = CPU_COUNT_S(bytes, set);
    CPU_FREE(set);
    if (count > 0) return count;
    if (read || error != EINVAL) break;
  }
  // No mask to read: fall back on the processors that are online.
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? int(online) : 1;
}

}  // namespace machine
