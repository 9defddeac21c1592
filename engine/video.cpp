#include "engine/video.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "machine/adapter.h"
#include "machine/keyboard.h"

namespace engine {

namespace {

constexpr int kGraphicsMode = 0x10;
constexpr int kKeepMemoryBit = 0x80;

constexpr uint16_t kSolid = 0xFFFF;
constexpr uint16_t kDotted = 0x5555;

struct Pen {
  int16_t x = 0, y = 0;
};
Pen g_pen;

// The dot rule: the colour's low four bits, combined by exclusive-or when bit 7 is set.
inline uint8_t DotAfter(uint8_t dot, int colour) {
  uint8_t c = uint8_t(colour);
  return (c & 0x80) ? uint8_t(dot ^ (c & 0x0F)) : uint8_t(c & 0x0F);
}

// Writes one dot without telling the display; callers do that once per call.
void WriteDot(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= machine::kScreenWidth_px || y >= machine::kScreenHeight_px) return;
  uint8_t& dot = machine::TheAdapter().pages[0][y][x];
  dot = DotAfter(dot, colour);
}

// The one body of the two line routines. The arithmetic is done in int so that no
// distance between two 16-bit coordinates can overflow.
void PatternLine(int x1, int y1, int x2, int y2, int colour, uint16_t pattern) {
  const int adx = std::abs(x2 - x1), sx = x2 >= x1 ? 1 : -1;
  const int ady = std::abs(y2 - y1), sy = y2 >= y1 ? 1 : -1;
  int major, minor, straightX, straightY;
  if (adx >= ady) {
    major = adx, minor = ady, straightX = sx, straightY = 0;
  } else {
    major = ady, minor = adx, straightX = 0, straightY = sy;
  }
  int e = 2 * minor - major;
  const int straightIncrement = 2 * minor;
  const int diagonalIncrement = 2 * minor - 2 * major;
  int x = x1, y = y1;
  uint16_t mask = 0x8000;
  for (int i = 0; i < major; ++i) {
    mask = uint16_t(mask << 1 | mask >> 15);  // the first dot tests bit 0
    if (pattern & mask) WriteDot(x, y, colour);
    if (e >= 0) {
      x += sx, y += sy, e += diagonalIncrement;
    } else {
      x += straightX, y += straightY, e += straightIncrement;
    }
  }
  if (major > 0) machine::ScreenChanged();
}

// Reads the key that is known to be waiting.
int16_t ReadKey() {
  uint8_t c = machine::keyboard::ReadByte();
  if (c != 0) return c;
  // An extended key: its scan code follows. The keyboard puts both bytes into the
  // buffer at once, so the wait below ends at once; it is there for the same
  // reason the console read waits for the second byte.
  while (!machine::keyboard::KeyWaiting()) std::this_thread::yield();
  return int16_t(uint16_t(machine::keyboard::ReadByte()) << 8);
}

}  // namespace

void SetVideoMode(const int16_t& mode) {
  const int m = mode & 0xFF;
  if ((m & ~kKeepMemoryBit) != kGraphicsMode) return;
  machine::Adapter& a = machine::TheAdapter();
  if (!(m & kKeepMemoryBit)) std::memset(a.pages, 0, sizeof a.pages);
  std::memcpy(a.palette, machine::kPowerOnPalette, sizeof a.palette);
  a.visualPage.store(0);
  machine::ScreenChanged();
}

void SetPenPosition(const int16_t& x, const int16_t& y) { g_pen = Pen{x, y}; }

void DrawLine(const int16_t& x1, const int16_t& y1, const int16_t& x2, const int16_t& y2, const int16_t& colour) {
  PatternLine(x1, y1, x2, y2, colour, kSolid);
}

void DrawDottedLine(const int16_t& x1, const int16_t& y1, const int16_t& x2, const int16_t& y2, const int16_t& colour) {
  PatternLine(x1, y1, x2, y2, colour, kDotted);
}

void DrawLineTo(const int16_t& x, const int16_t& y, const int16_t& colour) {
  Pen to{x, y};
  PatternLine(to.x, to.y, g_pen.x, g_pen.y, colour, kSolid);
  g_pen = to;
}

void DrawDottedLineTo(const int16_t& x, const int16_t& y, const int16_t& colour) {
  Pen to{x, y};
  PatternLine(to.x, to.y, g_pen.x, g_pen.y, colour, kDotted);
  g_pen = to;
}

void PutDot(const int16_t& x, const int16_t& y, const int16_t& colour) {
  WriteDot(x, y, colour);
  machine::ScreenChanged();
}

void PutPictureColumn(const int16_t& column, const int16_t colours[handover::kPictureHeight]) {
  if (column < handover::kPictureLeft || column > handover::kPictureRight) return;
  auto& page = machine::TheAdapter().pages[0];
  for (int r = 0; r < handover::kPictureHeight; ++r) {
    uint8_t& dot = page[handover::kPictureTop + r][column];
    dot = DotAfter(dot, colours[r]);
  }
  machine::ScreenChanged();
}

void GetDot(const int16_t& x, const int16_t& y, int16_t& result) {
  if (x < 0 || y < 0 || x >= machine::kScreenWidth_px || y >= machine::kScreenHeight_px) {
    result = 0;
    return;
  }
  result = int16_t(int8_t(machine::TheAdapter().pages[0][y][x]));
}

void SetColors(const int16_t& value) {
  const int id = (value >> 8) & 0xFF, colour = value & 0xFF;
  if (id != 0) return;
  machine::TheAdapter().palette[0] = machine::kPowerOnPalette[colour & 0x0F];
  machine::ScreenChanged();
}

int16_t PollKey() {
  if (!machine::keyboard::KeyWaiting()) return -1;
  return ReadKey();
}

int16_t WaitKey() {
  // The engines never wait for a key; a short sleep keeps this loop from taking a
  // whole core while it does.
  while (!machine::keyboard::KeyWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ReadKey();
}

}  // namespace engine
