/*
 * Routes each display call to the window or the scripted headless backend. The first call to reach
 * Opened() picks one, and that choice holds for the life of the process. Calls that only a window
 * can carry out do nothing under the other backends.
 */
#include "machine/display.h"

#include <cstdlib>

#include "machine/linux/backends.h"
#include "machine/linux/signals.h"

namespace machine::display {
namespace {

// kNone records a failed open, apart from kUnopened, so that it is not tried again.
enum class Backend { kUnopened, kWindow, kHeadless, kNone };
Backend g_backend = Backend::kUnopened;

Backend Opened() {
  if (g_backend != Backend::kUnopened) return g_backend;
  signals::PutBackDefaults();
  signals::InstallQuitSignals();
  const char* script = std::getenv("QUORVELIXAN_SCRIPT");
  // An empty variable counts as unset; a script that fails to open gives kNone, with no fallback
  // to a window.
  if (script && *script) {
    g_backend = headless::Open(script) ? Backend::kHeadless : Backend::kNone;
  } else {
    g_backend = window::Open() ? Backend::kWindow : Backend::kNone;
  }
  return g_backend;
}

}  // namespace

bool Available() { return Opened() != Backend::kNone; }
bool Headless() { return Opened() == Backend::kHeadless; }

void EnterGraphicsMode() {
  if (Opened() == Backend::kWindow) window::EnterGraphicsMode();
}

void LeaveGraphicsMode() {
  if (Opened() == Backend::kWindow) window::LeaveGraphicsMode();
}

void Poll() {
  switch (Opened()) {
    case Backend::kWindow: return window::Poll();
    case Backend::kHeadless: return headless::Poll();
    default: return;
  }
}

void Delay(int ms) {
  // The backends cast ms to uint64_t, where -1 would become an enormous wait.
  if (ms <= 0) return;
  switch (Opened()) {
    case Backend::kWindow: return window::Delay(ms);
    case Backend::kHeadless: return headless::Delay(ms);
    default: return;
  }
}

uint64_t Now_ms() {
  switch (Opened()) {
    case Backend::kWindow: return window::Now_ms();
    case Backend::kHeadless: return headless::Now_ms();
    default: return 0;
  }
}

void WarpPointer(int x, int y) {
  if (Opened() == Backend::kWindow) window::WarpPointer(x, y);
}

void Tone(int hz) {
  if (Opened() == Backend::kWindow) window::Tone(hz);
}

void Silence() {
  if (Opened() == Backend::kWindow) window::Silence();
}

int WaitForChild(pid_t child) {
  // kNone also takes the headless wait, so the child is still waited for without a display.
  return Opened() == Backend::kWindow ? window::WaitForChild(child) : headless::WaitForChild(child);
}

}  // namespace machine::display
