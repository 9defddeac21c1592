#include "machine/adapter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "machine/runtime.h"

namespace machine {
namespace {

Adapter* g_adapter = nullptr;

Adapter* MapAdapter(int fd) {
  void* p = mmap(nullptr, sizeof(Adapter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<Adapter*>(p);
}

}  // namespace

Adapter& TheAdapter() {
  if (g_adapter) return *g_adapter;
  // No close-on-exec: the engines inherit the descriptor and find it by number.
  int fd = memfd_create("quorvelixan-screen", MFD_ALLOW_SEALING);
  if (fd < 0 || ftruncate(fd, sizeof(Adapter)) != 0) {
    std::perror("quorvelixan: cannot create the screen");
    std::exit(1);
  }
  // Sealed at its size: an engine that shrank it would bring the shell down
  // (SIGBUS) at its next touch. The seals themselves are sealed, so that no
  // engine can forbid the next one its writable mapping.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  void* p = MapAdapter(fd);
  // Address space running out is a failed memory request like any other.
  if (!p && errno == ENOMEM) runtime::RunError(203, "a memory request");
  if (!p) {
    std::perror("quorvelixan: cannot map the screen");
    std::exit(1);
  }
  g_adapter = new (p) Adapter();
  g_adapter->magic = kAdapterMagic;
  g_adapter->size_bytes = sizeof(Adapter);
  setenv(kScreenVariable, std::to_string(fd).c_str(), 1);
  setenv(kScreenOwnerVariable, std::to_string(getpid()).c_str(), 1);
  return *g_adapter;
}

bool AttachInheritedAdapter() {
  const char* text = std::getenv(kScreenVariable);
  if (!text || !*text) return false;
  char* end = nullptr;
  long fd = std::strtol(text, &end, 10);
  if (*end != '\0' || fd < 0 || fd > 1 << 20) return false;
  struct stat st {};
  if (fstat(int(fd), &st) != 0 || st.st_size != off_t(sizeof(Adapter))) return false;
  Adapter* a = MapAdapter(int(fd));
  if (!a) return false;
  if (a->magic != kAdapterMagic || a->size_bytes != sizeof(Adapter)) {
    munmap(a, sizeof(Adapter));
    return false;
  }
  g_adapter = a;
  // The parent's end is this program's end, stopped or not (SIGKILL acts on a
  // stopped process). The shell asked for it before the exec already; a program
  // started otherwise asks here. The owner of the screen may have gone before the
  // request was made: then it ends now. (A program between the two, still
  // running, is a parent like any other.)
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (const char* owner = std::getenv(kScreenOwnerVariable)) {
    pid_t pid = pid_t(std::strtol(owner, nullptr, 10));
    if (pid > 0 && pid != getppid() && kill(pid, 0) != 0 && errno == ESRCH) raise(SIGTERM);
  }
  return true;
}

}  // namespace machine
