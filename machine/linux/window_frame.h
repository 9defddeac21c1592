#pragma once
// What a window shows: the visible page through the palette registers with the
// mouse driver's cursor drawn over it, when it changed, and the page pixel under a
// place in the window. Both windows use it: SDL's (display_window.cpp) and the
// Windows machine's. Private to machine/.
#include <cstdint>

#include "machine/adapter.h"
#include "machine/linux/sharp_scale.h"

namespace machine::frame {

// Whether the driver's cursor shows: graphics mode, and not hidden.
bool CursorShown();

// The page with the cursor drawn in: kScreenWidth_px x kScreenHeight_px pixels,
// 0x00RRGGBB, row by row.
void Draw(uint32_t* frame);

// What a frame showed, so that the next is presented only when something changed.
struct Shown {
  uint32_t generation = ~0u;
  uint8_t palette[kPaletteRegisters] = {};
  bool cursor = false;
  int cursorX = -1, cursorY = -1;
};
bool Changed(const Shown& shown);
void Remember(Shown& shown);

// The page pixel under a window position (clamped to the page), and whether the
// position lies on the page.
bool PagePixel(const sharp::Rect& page, int wx, int wy, int& x, int& y);

}  // namespace machine::frame
