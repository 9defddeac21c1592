#pragma once
// The two display backends behind machine/display.h. Private to machine/.
#include <sys/types.h>

#include <cstdint>

namespace machine::display::window {
bool Open();  // false when no display can be reached
void EnterGraphicsMode();
void LeaveGraphicsMode();
void Poll();
void Delay(int ms);
uint64_t Now_ms();
void WarpPointer(int x, int y);
void Tone(int hz);
void Silence();
int WaitForChild(pid_t child);
}  // namespace machine::display::window

namespace machine::display::headless {
bool Open(const char* scriptPath);
void Poll();
void Delay(int ms);
uint64_t Now_ms();
int WaitForChild(pid_t child);
}  // namespace machine::display::headless
