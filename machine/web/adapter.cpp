// The adapter of the web machine: the shell and the programs it runs share one
// module, so the screen is plain memory of that module.
#include "machine/adapter.h"

namespace machine {
namespace {

Adapter* g_adapter = nullptr;

}  // namespace

Adapter& TheAdapter() {
  if (!g_adapter) {
    static Adapter adapter;
    adapter.magic = kAdapterMagic;
    adapter.size_bytes = sizeof(Adapter);
    g_adapter = &adapter;
  }
  return *g_adapter;
}

// A program of the page is only ever started by the shell, whose screen it finds
// already there.
bool AttachInheritedAdapter() { return g_adapter != nullptr; }

}  // namespace machine
