#include "machine/adapter.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "machine/runtime.h"
#include "machine/windows/environment.h"

namespace machine {
namespace {

Adapter* g_adapter = nullptr;

Adapter* MapAdapter(HANDLE mapping) {
  void* p = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Adapter));
  return static_cast<Adapter*>(p);
}

}  // namespace

Adapter& TheAdapter() {
  if (g_adapter) return *g_adapter;
  // Inheritable: the engines get the same handle value and find it by number. Only
  // the engine's start passes it on (run_program.cpp lists it alone).
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0, sizeof(Adapter), nullptr);
  if (!mapping) {
    std::fprintf(stderr, "quorvelixan: cannot create the screen (error %lu)\n", GetLastError());
    std::exit(1);
  }
  void* p = MapAdapter(mapping);
  if (!p && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) runtime::RunError(203, "a memory request");
  if (!p) {
    std::fprintf(stderr, "quorvelixan: cannot map the screen (error %lu)\n", GetLastError());
    std::exit(1);
  }
  g_adapter = new (p) Adapter();
  g_adapter->magic = kAdapterMagic;
  g_adapter->size_bytes = sizeof(Adapter);
  environment::Set(kScreenVariable, std::to_string(reinterpret_cast<uintptr_t>(mapping)));
  environment::Set(kScreenOwnerVariable, std::to_string(GetCurrentProcessId()));
  return *g_adapter;
}

bool AttachInheritedAdapter() {
  const char* text = std::getenv(kScreenVariable);
  if (!text || !*text) return false;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || value == 0 || value > 1u << 30) return false;
  HANDLE mapping = reinterpret_cast<HANDLE>(uintptr_t(value));
  // A handle of another kind, or none: the view cannot be made.
  Adapter* a = MapAdapter(mapping);
  if (!a) return false;
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(a, &region, sizeof region) == 0 || region.RegionSize < sizeof(Adapter) ||
      a->magic != kAdapterMagic || a->size_bytes != sizeof(Adapter)) {
    UnmapViewOfFile(a);
    return false;
  }
  g_adapter = a;
  // The shell ends this program with its own end: the engine runs in a job that
  // the shell alone holds, closed when it ends. An engine started otherwise whose
  // screen's owner has gone ends now.
  if (const char* owner = std::getenv(kScreenOwnerVariable)) {
    const DWORD id = DWORD(std::strtoul(owner, nullptr, 10));
    HANDLE process = id ? OpenProcess(SYNCHRONIZE, FALSE, id) : nullptr;
    const bool gone = !process || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    if (process) CloseHandle(process);
    if (gone && id) std::exit(1);
  }
  return true;
}

}  // namespace machine
