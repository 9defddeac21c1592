/*
 * Draws lines, outlines, fills, text and images as one-byte colour numbers straight into the
 * adapter's pages. RegisterBGIdriver has to succeed before InitGraph will set the mode; from then
 * until CloseGraph the drawing calls pass RequireMode. A drawing call shifts its coordinates by
 * the viewport origin, writes through SetAbsolute or LinePixel, or into the page directly, and
 * then reports with ScreenChanged. Settings and the active page live in the one GraphState here,
 * while pixels, palette and visual page live in the adapter.
 */
#include "machine/graph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/adapter.h"
#include "machine/display.h"
#include "machine/fonts.h"
#include "machine/runtime.h"

namespace machine::graph {

// Only the first six signature bytes are compared at registration; the two zeros merely fill the
// array.
const DriverImage EgaVgaDriver = {{'E', 'G', 'A', 'V', 'G', 'A', 0, 0}, EGA};

namespace {

constexpr int kMaxX = kScreenWidth_px - 1;
constexpr int kMaxY = kScreenHeight_px - 1;

// The library's settings, as the mode keeps them between calls.
struct GraphState {
  bool registered = false;
  bool active = false;
  int activePage = 0;
  // Both corners are inclusive, so the defaults cover the whole screen.
  int vpX1 = 0, vpY1 = 0, vpX2 = kMaxX, vpY2 = kMaxY;  // viewport, absolute
  bool clip = true;
  int color = MaxColors;
  int writeMode = CopyPut;
  int lineStyle = SolidLn;
  uint16_t linePattern = 0xFFFF;
  int thickness = NormWidth;
  int fillPattern = SolidFill;
  int fillColor = MaxColors;
  int textSize = 1;
};
// InitGraph replaces this as a whole, so the member defaults above are the settings a program
// starts with after each mode set.
GraphState g;

void RequireMode() {
  if (!g.active) runtime::StopWithMessage(1, "BGI Error: Graphics not initialized (use InitGraph)");
}

// Returns a reference to the whole array, not a pointer to a row, so sizeof(Page()) is the size of
// a full page; ClearDevice depends on that.
uint8_t (&Page())[kScreenHeight_px][kScreenWidth_px] { return TheAdapter().pages[g.activePage]; }

// Whether an absolute pixel may be drawn: on the screen and, with clipping, in the viewport.
bool Drawable(int x, int y) {
  // The screen test applies even with clipping off, because it is what keeps the array index
  // inside the page.
  if (x < 0 || y < 0 || x > kMaxX || y > kMaxY) return false;
  return !g.clip || (x >= g.vpX1 && x <= g.vpX2 && y >= g.vpY1 && y <= g.vpY2);
}

// Ignores the write mode: circles, text and single pixels replace what is there even while XORPut
// is set for lines.
void SetAbsolute(int x, int y, int color) {
  if (Drawable(x, y)) Page()[y][x] = uint8_t(color & 15);
}

void LinePixel(int x, int y) {
  if (!Drawable(x, y)) return;
  uint8_t& p = Page()[y][x];
  // Exclusive-or with the same colour twice restores the pixel: 10 ^ 15 = 5, then 5 ^ 15 = 10.
  p = g.writeMode == XORPut ? uint8_t((p ^ g.color) & 15) : uint8_t(g.color & 15);
}

// A one-pixel line, each pixel once, both end points included, in the line style.
void ThinLine(int x1, int y1, int x2, int y2) {
  int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  // Bresenham's error term. From (0,0) to (3,1), dx = 3, dy = 1 and err starts at 2; the pixels
  // are (0,0), (1,0), (2,1), (3,1).
  int err = dx - dy;
  int x = x1, y = y1;
  for (int i = 0;; ++i) {
    // The top bit of the pattern belongs to the first pixel, and the pattern repeats after 16. The
    // counter also advances over clipped pixels, so clipping does not shift the dashes.
    if (g.linePattern & (0x8000 >> (i & 15))) LinePixel(x, y);
    if (x == x2 && y == y2) break;
    // Both tests must use the error from before either step, so it is saved; when both hold, the
    // step is diagonal.
    int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
}

void StyledLine(int x1, int y1, int x2, int y2) {
  if (g.thickness != ThickWidth) return ThinLine(x1, y1, x2, y2);
  // A thick line is three copies shifted across its longer direction. The copies then share no
  // pixel, which exclusive-or needs; shifted along a horizontal line, they would overlap and
  // cancel each other.
  bool mostlyHorizontal = std::abs(x2 - x1) >= std::abs(y2 - y1);
  for (int d = -1; d <= 1; ++d) {
    if (mostlyHorizontal) ThinLine(x1, y1 + d, x2, y2 + d);
    else ThinLine(x1 + d, y1, x2 + d, y2);
  }
}

void HorizontalSpan(int x1, int x2, int y, int color) {
  for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) SetAbsolute(x, y, color);
}

// Midpoint ellipse, 8-connected, so that a 4-connected fill stays inside it.
void EllipseOutline(int cx, int cy, int rx, int ry) {
  // Mirrors one quadrant into four. On an axis the same pixel is written twice, which is harmless
  // only because SetAbsolute overwrites.
  auto plot4 = [&](int px, int py) {
    SetAbsolute(cx + px, cy + py, g.color);
    SetAbsolute(cx - px, cy + py, g.color);
    SetAbsolute(cx + px, cy - py, g.color);
    SetAbsolute(cx - px, cy - py, g.color);
  };
  // A flat ellipse is a plain span. Circle gets here with radius 1, as 7750 / 10000 is 0, and
  // draws three pixels in a row.
  if (ry == 0) return HorizontalSpan(cx - rx, cx + rx, cy, g.color);
  if (rx == 0) {
    for (int y = cy - ry; y <= cy + ry; ++y) SetAbsolute(cx, y, g.color);
    return;
  }
  // 64-bit, because the product rx2 * ry2 passes 32 bits for radii that fit on the screen: 400 and
  // 310 give about 15 thousand million.
  long long rx2 = 1LL * rx * rx, ry2 = 1LL * ry * ry;
  long long x = 0, y = ry;
  long long px = 0, py = 2 * rx2 * y;
  // Region 1: the slope is above -1.
  long long p = ry2 - rx2 * ry + (rx2 + 2) / 4;
  // px and py are kept at 2 * ry2 * x and 2 * rx2 * y; where they meet, the curve turns steep. For
  // radii 10 and 7, p runs -626, -479, -234, 109, so x = 0 to 3 stay at y = 7 and x = 4 drops to y
  // = 6.
  while (px < py) {
    plot4(int(x), int(y));
    ++x;
    px += 2 * ry2;
    if (p < 0) {
      p += ry2 + px;
    } else {
      --y;
      py -= 2 * rx2;
      p += ry2 + px - py;
    }
  }
  // Region 2.
  p = ry2 * (2 * x + 1) * (2 * x + 1) / 4 + rx2 * (y - 1) * (y - 1) - rx2 * ry2;
  // Here each pass goes down one row, and x moves outwards only when p is not positive. Row 0 is
  // included, which closes the outline at the sides.
  while (y >= 0) {
    plot4(int(x), int(y));
    --y;
    py -= 2 * rx2;
    if (p > 0) {
      p += rx2 - py;
    } else {
      ++x;
      px += 2 * ry2;
      p += rx2 - py + px;
    }
  }
}

// Starts an image in the caller's buffer, followed by one byte per pixel, row by row. Sizes are
// stored less one, so a single pixel has 0 and 0, and the loops over them run with <=.
struct ImageHeader {
  uint16_t widthMinus1;
  uint16_t heightMinus1;
};

}  // namespace

int RegisterBGIdriver(const DriverImage* driver) {
  // A null driver is answered like a wrong signature; the test for null must come first.
  if (!driver || std::memcmp(driver->signature, "EGAVGA", 6) != 0) return grInvalidDriver;
  if (!display::Available()) return grNotDetected;
  g.registered = true;
  return driver->driver;
}

void InitGraph(int& driver, int& mode, std::string_view) {
  // On refusal only driver changes; a mode already set and its settings stay as they were.
  if (!g.registered || driver != EGA || mode != EGAHi || !display::Available()) {
    driver = grNotDetected;
    return;
  }
  Adapter& a = TheAdapter();
  std::memset(a.pages, 0, sizeof a.pages);
  std::memcpy(a.palette, kPowerOnPalette, sizeof a.palette);
  a.visualPage.store(0);
  GraphState fresh;
  // The fresh state has registered false, so it is carried over; otherwise a second InitGraph
  // would be refused.
  fresh.registered = true;
  fresh.active = true;
  g = fresh;
  ScreenChanged();
  display::EnterGraphicsMode();
}

void CloseGraph() {
  if (!g.active) return;
  // The registration is kept, so InitGraph can set the mode again without another
  // RegisterBGIdriver.
  g.active = false;
  display::LeaveGraphicsMode();
}

bool GraphicsActive() { return g.active; }

int GetActivePage() { return g.activePage; }

void ClearDevice() {
  RequireMode();
  std::memset(Page(), 0, sizeof(Page()));
  // The clip flag keeps its value; only the rectangle is reset.
  g.vpX1 = 0, g.vpY1 = 0, g.vpX2 = kMaxX, g.vpY2 = kMaxY;
  ScreenChanged();
}

void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
  RequireMode();
  // The corners are absolute screen positions, not relative to the viewport in force. A bad
  // rectangle leaves both the old viewport and the old clip flag.
  if (x1 < 0 || y1 < 0 || x2 > kMaxX || y2 > kMaxY || x1 > x2 || y1 > y2) return;
  g.vpX1 = x1, g.vpY1 = y1, g.vpX2 = x2, g.vpY2 = y2;
  g.clip = clip;
}

void ClearViewPort() {
  RequireMode();
  // Clears the rectangle whether or not clipping is on.
  for (int y = g.vpY1; y <= g.vpY2; ++y) std::memset(&Page()[y][g.vpX1], 0, size_t(g.vpX2 - g.vpX1 + 1));
  ScreenChanged();
}

void SetVisualPage(int page) {
  RequireMode();
  if (page < 0 || page >= kPageCount) return;
  TheAdapter().visualPage.store(uint32_t(page));
  ScreenChanged();
}

void SetActivePage(int page) {
  RequireMode();
  // Only the target of later drawing changes, nothing on display, so a picture can be built on one
  // page while SetVisualPage shows the other.
  if (page >= 0 && page < kPageCount) g.activePage = page;
}

void SetColor(int color) {
  RequireMode();
  g.color = color & 15;
}

void SetLineStyle(int style, uint16_t pattern, int thickness) {
  RequireMode();
  static constexpr uint16_t kPatterns[4] = {0xFFFF, 0xCCCC, 0xF8E4, 0xF0F0};
  if (style < SolidLn || style > UserBitLn || (thickness != NormWidth && thickness != ThickWidth)) return;
  g.lineStyle = style;
  // UserBitLn is 4, one past the table's last index, so it must take the caller's pattern and
  // never reach the table.
  g.linePattern = style == UserBitLn ? pattern : kPatterns[style];
  g.thickness = thickness;
}

void SetWriteMode(int mode) {
  RequireMode();
  // Any mode other than XORPut becomes CopyPut.
  g.writeMode = mode == XORPut ? XORPut : CopyPut;
}

void Line(int x1, int y1, int x2, int y2) {
  RequireMode();
  StyledLine(x1 + g.vpX1, y1 + g.vpY1, x2 + g.vpX1, y2 + g.vpY1);
  ScreenChanged();
}

void Rectangle(int x1, int y1, int x2, int y2) {
  RequireMode();
  int ax1 = std::min(x1, x2) + g.vpX1, ax2 = std::max(x1, x2) + g.vpX1;
  int ay1 = std::min(y1, y2) + g.vpY1, ay2 = std::max(y1, y2) + g.vpY1;
  if (g.thickness == ThickWidth) {
    StyledLine(ax1, ay1, ax2, ay1);
    StyledLine(ax1, ay2, ax2, ay2);
    StyledLine(ax1, ay1, ax1, ay2);
    StyledLine(ax2, ay1, ax2, ay2);
  } else {
    // Every outline pixel once, so that exclusive-or draws a whole outline and a
    // second drawing removes it exactly, corners included.
    ThinLine(ax1, ay1, ax2, ay1);
    if (ay2 != ay1) ThinLine(ax1, ay2, ax2, ay2);
    // With two rows there is nothing between the corners. For rows 5 and 6 the side would run from
    // 6 back to 5 and draw the corners again, erasing them under exclusive-or.
    if (ay2 - ay1 >= 2) {
      ThinLine(ax1, ay1 + 1, ax1, ay2 - 1);
      if (ax2 != ax1) ThinLine(ax2, ay1 + 1, ax2, ay2 - 1);
    }
  }
  ScreenChanged();
}

void Circle(int x, int y, int radius) {
  RequireMode();
  if (radius < 0) return;
  // The vertical radius is rounded down: radius 10 gives 7, radius 100 gives 77.
  EllipseOutline(x + g.vpX1, y + g.vpY1, radius, radius * 7750 / 10000);
  ScreenChanged();
}

void SetFillStyle(int pattern, int color) {
  RequireMode();
  if (pattern != EmptyFill && pattern != SolidFill) return;
  g.fillPattern = pattern;
  g.fillColor = color & 15;
}

void FloodFill(int x, int y, int border) {
  RequireMode();
  int sx = x + g.vpX1, sy = y + g.vpY1;
  border &= 15;
  // The region is bounded by the border colour and by the clipping rectangle.
  int minX = g.clip ? g.vpX1 : 0, maxX = g.clip ? g.vpX2 : kMaxX;
  int minY = g.clip ? g.vpY1 : 0, maxY = g.clip ? g.vpY2 : kMaxY;
  // A start outside the region, or on a border pixel below, fills nothing.
  if (sx < minX || sx > maxX || sy < minY || sy > maxY) return;
  auto& page = Page();
  if (page[sy][sx] == border) return;
  uint8_t fill = g.fillPattern == EmptyFill ? 0 : uint8_t(g.fillColor);
  // Filled pixels need their own marks: the fill colour usually differs from the border, so by
  // colour alone they would still look open and the loop would not end.
  std::vector<uint8_t> seen(size_t(kScreenWidth_px) * kScreenHeight_px, 0);
  auto open = [&](int px, int py) { return page[py][px] != border && !seen[size_t(py) * kScreenWidth_px + px]; };
  std::vector<std::pair<int, int>> stack{{sx, sy}};
  while (!stack.empty()) {
    auto [px, py] = stack.back();
    stack.pop_back();
    // A seed may have been covered by another span since it was pushed.
    if (!open(px, py)) continue;
    int left = px, right = px;
    while (left > minX && open(left - 1, py)) --left;
    while (right < maxX && open(right + 1, py)) ++right;
    for (int i = left; i <= right; ++i) {
      seen[size_t(py) * kScreenWidth_px + i] = 1;
      page[py][i] = fill;
    }
    for (int ny : {py - 1, py + 1}) {
      if (ny < minY || ny > maxY) continue;
      for (int i = left; i <= right; ++i) {
        // Pushes one seed for each open run touching the span. For a span 10 to 20 with a border
        // pixel at 15 in the next row, the seeds are 10 and 16.
        if (open(i, ny) && (i == left || !open(i - 1, ny))) stack.emplace_back(i, ny);
      }
    }
  }
  ScreenChanged();
}

void SetTextStyle(int font, int direction, int size) {
  RequireMode();
  if (font != DefaultFont || direction != HorizDir || size < 1 || size > 10) return;
  g.textSize = size;
}

void OutTextXY(int x, int y, std::string_view text) {
  RequireMode();
  int s = g.textSize;
  int ox = x + g.vpX1, oy = y + g.vpY1;
  // Read as unsigned, so codes from 128 up index the upper half of the font instead of going
  // negative.
  for (unsigned char ch : text) {
    const uint8_t* glyph = fonts::kGlyphs8x8[ch];
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        // Only set bits are drawn, so the background shows through between the strokes. Bit 0x80
        // is the leftmost column, and each set bit becomes a square of s by s pixels.
        if (!(glyph[row] & (0x80 >> col))) continue;
        for (int dy = 0; dy < s; ++dy)
          for (int dx = 0; dx < s; ++dx) SetAbsolute(ox + col * s + dx, oy + row * s + dy, g.color);
      }
    }
    ox += 8 * s;
  }
  ScreenChanged();
}

unsigned ImageSize(int x1, int y1, int x2, int y2) {
  unsigned w = unsigned(std::abs(x2 - x1) + 1), h = unsigned(std::abs(y2 - y1) + 1);
  // The buffer size GetImage needs for the same corners: (0,0) to (9,4) is 4 + 10 * 5 = 54 bytes.
  return unsigned(sizeof(ImageHeader)) + w * h;
}

void GetImage(int x1, int y1, int x2, int y2, void* bitmap) {
  RequireMode();
  int ax = std::min(x1, x2) + g.vpX1, ay = std::min(y1, y2) + g.vpY1;
  ImageHeader h{uint16_t(std::abs(x2 - x1)), uint16_t(std::abs(y2 - y1))};
  auto* out = static_cast<uint8_t*>(bitmap);
  std::memcpy(out, &h, sizeof h);
  out += sizeof h;
  auto& page = Page();
  for (int r = 0; r <= h.heightMinus1; ++r) {
    for (int c = 0; c <= h.widthMinus1; ++c) {
      int px = ax + c, py = ay + r;
      // Pixels off the screen are stored as 0, so the image keeps its full size. The viewport
      // gives only the origin here and does not clip.
      bool on = px >= 0 && py >= 0 && px <= kMaxX && py <= kMaxY;
      *out++ = on ? page[py][px] : 0;
    }
  }
}

void PutImage(int x, int y, const void* bitmap, int mode) {
  RequireMode();
  const auto* in = static_cast<const uint8_t*>(bitmap);
  ImageHeader h;
  std::memcpy(&h, in, sizeof h);
  in += sizeof h;
  int ax = x + g.vpX1, ay = y + g.vpY1;
  auto& page = Page();
  for (int r = 0; r <= h.heightMinus1; ++r) {
    for (int c = 0; c <= h.widthMinus1; ++c) {
      // The byte is taken before the clipping test; skipping it for a clipped pixel would shift
      // the rest of the image.
      uint8_t v = *in++;
      int px = ax + c, py = ay + r;
      if (!Drawable(px, py)) continue;
      uint8_t& p = page[py][px];
      switch (mode) {
        case XORPut: p = uint8_t((p ^ v) & 15); break;
        case 2: p = uint8_t((p | v) & 15); break;  // OrPut
        case 3: p = uint8_t(p & v & 15); break;    // AndPut
        // The old pixel plays no part: the image's colour is inverted in four bits, 5 becoming 10.
        case 4: p = uint8_t(~v & 15); break;       // NotPut
        default: p = uint8_t(v & 15); break;
      }
    }
  }
  ScreenChanged();
}

int GetPixel(int x, int y) {
  RequireMode();
  int px = x + g.vpX1, py = y + g.vpY1;
  // Off the screen the answer is 0, the same as for a pixel of colour 0; clipping is not
  // considered.
  if (px < 0 || py < 0 || px > kMaxX || py > kMaxY) return 0;
  return Page()[py][px];
}

void PutPixel(int x, int y, int color) {
  RequireMode();
  SetAbsolute(x + g.vpX1, y + g.vpY1, color);
  ScreenChanged();
}

void SetAllPalette(const PaletteType& palette) {
  RequireMode();
  Adapter& a = TheAdapter();
  // Limits a Size above the number of registers, which would read past Colors.
  int n = std::min<int>(palette.Size, kPaletteRegisters);
  for (int i = 0; i < n; ++i) {
    // A negative entry leaves its register unchanged, so a program can alter single colours.
    if (palette.Colors[i] >= 0) a.palette[i] = uint8_t(palette.Colors[i] & 63);
  }
  ScreenChanged();
}

void GetPalette(PaletteType& palette) {
  RequireMode();
  const Adapter& a = TheAdapter();
  palette.Size = kPaletteRegisters;
  for (int i = 0; i < kPaletteRegisters; ++i) palette.Colors[i] = int8_t(a.palette[i]);
}

}  // namespace machine::graph
