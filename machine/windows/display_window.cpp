// The window on Windows: not built yet, so the shell says it has no screen.
#include "machine/linux/backends.h"

namespace machine::display::window {
bool Open() { return false; }
void EnterGraphicsMode() {}
void LeaveGraphicsMode() {}
void Poll() {}
void Delay(int) {}
uint64_t Now_ms() { return 0; }
void WarpPointer(int, int) {}
void Tone(int) {}
void Silence() {}
int WaitForChild(pid_t) { return 0; }
}  // namespace machine::display::window
