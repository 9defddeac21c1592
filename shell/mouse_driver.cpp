/*
 * Turns each mouse operation into one driver interrupt: Call puts the function number in ax and
 * the arguments in bx, cx and dx, and the answer comes back in the same registers. Nothing is
 * remembered here between calls, so callers pass a MouseEvent to be filled with what the driver
 * reports.
 */
#include "shell/mouse_driver.h"

#include <algorithm>

#include "machine/mouse.h"
#include "shell/graphics_mode.h"

namespace shell {
namespace {

using machine::mouse::Registers;

Registers Call(int16_t ax, int16_t bx = 0, int16_t cx = 0, int16_t dx = 0, const uint16_t* mask = nullptr) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.mask = mask;
  machine::mouse::Interrupt(r);
  return r;
}

// Functions 5 and 6 answer with the button state in ax and the count in bx, unlike function 3,
// whose state is in bx.
void CounterQuery(int16_t function, int16_t button, MouseEvent& event) {
  Registers r = Call(function, button);
  event.Buttons = r.ax;
  event.Count = r.bx;
  event.X = r.cx;
  event.Y = r.dx;
}

// Screen masks then cursor masks, a word a row, leftmost pixel in the top bit.
constexpr uint16_t kHandMasks[32] = {0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE000, 0xE000, 0xE000,
                                     0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
                                     0x1E00, 0x1200, 0x1200, 0x1200, 0x1200, 0x13FF, 0x1249, 0x1249,
                                     0xF249, 0x9001, 0x9001, 0x9001, 0x8001, 0x8001, 0x8001, 0xFFFF};
// In the cursor half, row 4 (0x1FF8) covers columns 3 to 12 and 0x0180 covers columns 7 and 8, so
// the hot spot (7, 4) lies where the bars cross.
constexpr uint16_t kCrossMasks[32] = {0xFC3F, 0xFC3F, 0xFC3F, 0xC003, 0xC003, 0xC003, 0xFC3F, 0xFC3F,
                                      0xFC3F, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                      0x0000, 0x0180, 0x0180, 0x0180, 0x1FF8, 0x0180, 0x0180, 0x0180,
                                      0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000};

}  // namespace

MouseStatus MouseReset() {
  Registers r = Call(0);
  return MouseStatus{r.ax != 0, r.bx};
}

void ShowMouse() { Call(1); }
void HideMouse() { Call(2); }

void GetMouseState(MouseEvent& event) {
  Registers r = Call(3);
  event.Buttons = r.bx;
  event.X = r.cx;
  event.Y = r.dx;
}

void SetMousePos(int16_t x, int16_t y) { Call(4, 0, x, y); }
void GetButtonPress(int16_t button, MouseEvent& event) { CounterQuery(5, button, event); }
void GetButtonRelease(int16_t button, MouseEvent& event) { CounterQuery(6, button, event); }
// The bounds may come in either order: SetXRange(639, 0) sends 0 in cx and 639 in dx.
void SetXRange(int16_t a, int16_t b) { Call(7, 0, std::min(a, b), std::max(a, b)); }
void SetYRange(int16_t a, int16_t b) { Call(8, 0, std::min(a, b), std::max(a, b)); }
void SetGraphicsCursor(int16_t hotX, int16_t hotY, const uint16_t masks[32]) { Call(9, hotX, hotY, 0, masks); }
void HandCursor() { SetGraphicsCursor(5, 0, kHandMasks); }
void CrossCursor() { SetGraphicsCursor(7, 4, kCrossMasks); }

void RequireMouse() {
  if (MouseReset().Present) return;
  RefuseStart("Sorry - Requires mouse.");
}

}  // namespace shell
