/*
 * Keeps the mouse driver's state and answers its numbered calls from it. OnMotion and OnButton
 * write pointer events into the one shared record; Interrupt reads or changes that record
 * according to the function in ax, and State lends it out read-only. The state and button queries
 * poll the display before they read, so events delivered by that poll are in the answer.
 */
#include "machine/mouse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "machine/display.h"

namespace machine::mouse {
namespace {

MouseDriverState m;

// The driver's own cursor after a reset: an arrow, tip at the hot spot (0, 0).
constexpr uint16_t kArrowScreen[16] = {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
                                       0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F};
constexpr uint16_t kArrowCursor[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
                                       0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};

void Clamp() {
  m.x = std::clamp(m.x, m.minX, m.maxX);
  m.y = std::clamp(m.y, m.minY, m.maxY);
}

// Starts from a fresh record, so ranges, counts and the hidden cursor return to their defaults;
// only the installed flag is carried over. The cursor lands mid-range: (0 + 639 + 1) / 2 = 320
// across.
void Reset() {
  bool installed = m.installed;
  m = MouseDriverState{};
  m.installed = installed;
  m.x = (m.minX + m.maxX + 1) / 2;
  m.y = (m.minY + m.maxY + 1) / 2;
  std::memcpy(m.screenMask, kArrowScreen, sizeof m.screenMask);
  std::memcpy(m.cursorMask, kArrowCursor, sizeof m.cursorMask);
}

}  // namespace

const MouseDriverState& State() { return m; }

void Interrupt(Registers& r) {
  switch (r.ax) {
    case 0:  // reset
      // The machine's test switch for a PC without a mouse driver.
      if (std::getenv("QUORVELIXAN_NO_MOUSE")) m.installed = false;
      if (!m.installed) {
        r.ax = 0;
        return;
      }
      Reset();
      r.ax = -1;
      r.bx = 2;
      return;
    case 1:  // show: the counter rises, but never above the visible level
      if (m.visibility < 0) ++m.visibility;
      return;
    case 2:  // hide
      // Hides add up: after two from the visible level the counter is -2, and two shows are
      // needed.
      --m.visibility;
      return;
    case 3:  // state and position
      display::Poll();
      r.bx = int16_t(m.buttons);
      r.cx = int16_t(m.x);
      r.dx = int16_t(m.y);
      return;
    case 4:  // set position
      m.x = r.cx;
      m.y = r.dx;
      // Clamped first, so the display is asked to warp to the position the driver really holds.
      Clamp();
      display::WarpPointer(m.x, m.y);
      return;
    case 5:    // press information, the count reset
    case 6: {  // release information, the count reset
      // Both inputs are taken before the results overwrite ax and bx.
      bool press = r.ax == 5;
      display::Poll();
      int b = r.bx;
      r.ax = int16_t(m.buttons);
      if (b < 0 || b >= kButtons) {
        r.bx = 0;
        r.cx = int16_t(m.x);
        r.dx = int16_t(m.y);
        return;
      }
      // A reference, so the zeroing below clears only this button's count in this direction.
      uint16_t& count = press ? m.pressCount[b] : m.releaseCount[b];
      r.bx = int16_t(count);
      r.cx = int16_t(press ? m.pressX[b] : m.releaseX[b]);
      r.dx = int16_t(press ? m.pressY[b] : m.releaseY[b]);
      count = 0;
      return;
    }
    case 7:  // horizontal range
      // The bounds may come in either order: 400 and 100 give the range 100 to 400, and a cursor
      // at 50 then moves to 100.
      m.minX = std::min(r.cx, r.dx);
      m.maxX = std::max(r.cx, r.dx);
      Clamp();
      return;
    case 8:  // vertical range
      m.minY = std::min(r.cx, r.dx);
      m.maxY = std::max(r.cx, r.dx);
      Clamp();
      return;
    case 9:  // graphics cursor
      m.hotX = r.bx;
      m.hotY = r.cx;
      // Without a mask pointer the old shape stays, though the hot spot has already changed.
      if (r.mask) {
        std::memcpy(m.screenMask, r.mask, sizeof m.screenMask);
        std::memcpy(m.cursorMask, r.mask + 16, sizeof m.cursorMask);
      }
      return;
    default: return;
  }
}

void OnMotion(int x, int y) {
  m.x = x;
  m.y = y;
  Clamp();
}

void OnButton(int button, bool down) {
  if (button < 0 || button >= kButtons) return;
  uint16_t bit = uint16_t(1u << button);
  bool wasDown = (m.buttons & bit) != 0;
  // Only a change of state counts: down, down, up adds one press and one release.
  if (down == wasDown) return;
  if (down) {
    m.buttons |= bit;
    ++m.pressCount[button];
    m.pressX[button] = m.x;
    m.pressY[button] = m.y;
  } else {
    m.buttons &= uint16_t(~bit);
    ++m.releaseCount[button];
    m.releaseX[button] = m.x;
    m.releaseY[button] = m.y;
  }
}

}  // namespace machine::mouse
