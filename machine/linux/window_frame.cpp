/*
 * Builds a frame of 32-bit pixels from the visible page, and tells whether a new one is due. Draw
 * looks up each page pixel in the palette, then blends in the mouse cursor; Changed compares
 * adapter and mouse state with what Remember stored.
 */
#include "machine/linux/window_frame.h"

#include <algorithm>
#include <cstring>

#include "machine/graph.h"
#include "machine/mouse.h"

namespace machine::frame {
namespace {

uint32_t Xrgb(uint8_t ega) {
  Rgb c = EgaToRgb(ega);
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

}  // namespace

bool CursorShown() { return graph::GraphicsActive() && mouse::State().visibility == 0; }

void Draw(uint32_t* frame) {
  const Adapter& a = TheAdapter();
  const mouse::MouseDriverState& m = mouse::State();
  uint32_t rgb[kPaletteRegisters];
  for (int i = 0; i < kPaletteRegisters; ++i) rgb[i] = Xrgb(a.palette[i]);
  const auto& page = a.pages[a.visualPage.load() % kPageCount];
  for (int y = 0; y < kScreenHeight_px; ++y)
    for (int x = 0; x < kScreenWidth_px; ++x) frame[size_t(y) * kScreenWidth_px + x] = rgb[page[y][x] & 15];
  if (!CursorShown()) return;
  // The driver clears what the screen mask's 0 bits cover, then flips the colour
  // bits under the cursor mask's 1 bits.
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col) {
      int px = m.x - m.hotX + col, py = m.y - m.hotY + row;
      if (px < 0 || py < 0 || px >= kScreenWidth_px || py >= kScreenHeight_px) continue;
      uint16_t bit = uint16_t(0x8000 >> col);
      // The masks act on colour indexes, before the palette: page index 5 with both bits set gives
      // 5 ^ 15 = 10; with only the cursor bit set it gives 15.
      int index = (m.screenMask[row] & bit) ? page[py][px] & 15 : 0;
      if (m.cursorMask[row] & bit) index ^= 15;
      frame[size_t(py) * kScreenWidth_px + px] = rgb[index];
    }
  }
}

bool Changed(const Shown& shown) {
  const Adapter& a = TheAdapter();
  const mouse::MouseDriverState& m = mouse::State();
  const bool cursor = CursorShown();
  return a.generation.load(std::memory_order_acquire) != shown.generation ||
         std::memcmp(a.palette, shown.palette, sizeof a.palette) || cursor != shown.cursor ||
         (cursor && (m.x != shown.cursorX || m.y != shown.cursorY));
}

void Remember(Shown& shown) {
  const Adapter& a = TheAdapter();
  shown.generation = a.generation.load(std::memory_order_acquire);
  std::memcpy(shown.palette, a.palette, sizeof a.palette);
  shown.cursor = CursorShown();
  shown.cursorX = mouse::State().x;
  shown.cursorY = mouse::State().y;
}

bool PagePixel(const sharp::Rect& page, int wx, int wy, int& x, int& y) {
  // An empty page returns before the divisions below, leaving x and y unwritten.
  if (page.w <= 0 || page.h <= 0) return false;
  long long dx = wx - page.x, dy = wy - page.y;
  // Tested on the unscaled offsets: on a page wider than the screen, a dx of -1 scales to 0 and
  // would pass for inside.
  bool inside = dx >= 0 && dy >= 0 && dx < page.w && dy < page.h;
  x = std::clamp(int(dx * kScreenWidth_px / page.w), 0, kScreenWidth_px - 1);
  y = std::clamp(int(dy * kScreenHeight_px / page.h), 0, kScreenHeight_px - 1);
  return inside;
}

}  // namespace machine::frame
