// The web machine's turns: the page's events reach the keyboard buffer and the
// mouse driver, the canvas shows the visible page, and the browser runs while the
// module waits. The page's script (web/page.js) holds the other half: the event
// queue, the canvas, the cursor layer and the folder.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/adapter.h"
#include "machine/graph.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/png.h"
#include "machine/web/turn.h"

// clang-format off
EM_JS(int, qv_take_events, (int32_t* out, int max), {
  return QV.takeEvents(HEAP32, out >> 2, max);
})
EM_JS(void, qv_blit, (const uint8_t* rgba, int bytes, const uint8_t* palette), {
  QV.blit(HEAPU8.subarray(rgba, rgba + bytes), HEAPU8.slice(palette, palette + 16));
})
EM_JS(void, qv_cursor, (int x, int y, const uint8_t* rgba, int bytes), {
  QV.cursor(x, y, rgba ? HEAPU8.subarray(rgba, rgba + bytes) : null);
})
EM_JS(void, qv_graphics, (int on), { QV.graphics(!!on); })
EM_JS(int, qv_holding, (), { return QV.holding() ? 1 : 0; })
EM_JS(void, qv_screenshot, (const uint8_t* png, int bytes), {
  QV.screenshot(HEAPU8.slice(png, png + bytes));
})
EM_ASYNC_JS(void, qv_yield, (int ms), { await QV.yieldTurn(ms); })
// A hidden page waits for nothing but being shown again (no input reaches it);
// a shown one for its next event or the clock's next second.
EM_ASYNC_JS(void, qv_idle, (), {
  if (document.hidden) {
    await new Promise(resolve => document.addEventListener('visibilitychange', resolve, { once: true }));
    await QV.yieldTurn(0);
  } else {
    await QV.yieldTurn(1001 - Date.now() % 1000);
  }
})
// clang-format on

namespace machine::web {
namespace {

constexpr int kCursorCells = 16;
constexpr double kFrame_ms = 16;
// A program computing in the page hands the browser a turn this often: well
// within a frame, and rare enough to cost the computation little.
constexpr double kSlice_ms = 8;
// After anything happens (an event, a change of the screen, the program's own work
// between two polls, an idle wait's end) the program's polls get ordinary short
// turns for this long, so that every loop of polls looks at the clock and its input
// before the next idle wait.
constexpr double kAwake_ms = 20;
// Polls closer together than this did nothing in between.
constexpr double kIdleGap_ms = 1;

enum EventKind { kMove = 1, kButton = 2, kKey = 3, kScreenshot = 4 };

struct Turns {
  double start_ms = emscripten_get_now();
  double lastYield_ms = 0;
  double lastPresent_ms = -kFrame_ms;
  double lastPoll_ms = 0;  // when the last idle poll handed back to the program
  double awakeUntil_ms = 0;
  // What the canvas and the cursor layer show, to present only what changed.
  uint32_t shownGeneration = ~0u;
  uint8_t shownPalette[kPaletteRegisters] = {};
  bool shownCursor = false;
  int shownCursorX = -1, shownCursorY = -1;
  uint64_t shownCursorKey = 0;
  std::vector<uint8_t> frame = std::vector<uint8_t>(size_t(kScreenWidth_px) * kScreenHeight_px * 4);
  uint8_t cursor[kCursorCells * kCursorCells * 4] = {};
};
Turns t;

void PaletteRgba(const Adapter& a, uint8_t rgba[kPaletteRegisters][4]) {
  for (int i = 0; i < kPaletteRegisters; ++i) {
    Rgb c = EgaToRgb(a.palette[i]);
    rgba[i][0] = c.r, rgba[i][1] = c.g, rgba[i][2] = c.b, rgba[i][3] = 255;
  }
}

// The cursor's cells over the screen: the driver clears what the screen mask's 0
// bits cover, then flips the colour bits under the cursor mask's 1 bits. Cells
// that leave the screen as it is stay transparent.
void DrawCursor(const Adapter& a, const uint8_t palette[kPaletteRegisters][4]) {
  const mouse::MouseDriverState& m = mouse::State();
  const auto& page = a.pages[a.visualPage.load() % kPageCount];
  std::memset(t.cursor, 0, sizeof t.cursor);
  for (int row = 0; row < kCursorCells; ++row) {
    for (int col = 0; col < kCursorCells; ++col) {
      int px = m.x - m.hotX + col, py = m.y - m.hotY + row;
      if (px < 0 || py < 0 || px >= kScreenWidth_px || py >= kScreenHeight_px) continue;
      uint16_t bit = uint16_t(0x8000 >> col);
      int under = page[py][px] & 15;
      int index = (m.screenMask[row] & bit) ? under : 0;
      if (m.cursorMask[row] & bit) index ^= 15;
      if (index == under) continue;
      std::memcpy(&t.cursor[(row * kCursorCells + col) * 4], palette[index], 4);
    }
  }
}

// True when the canvas and the cursor layer show the screen as it is.
bool Present(bool force) {
  // What a command wrote is kept before the screen shows the command's end.
  if (qv_holding()) return false;
  const Adapter& a = TheAdapter();
  const mouse::MouseDriverState& m = mouse::State();
  const bool cursor = graph::GraphicsActive() && m.visibility == 0;
  const uint32_t gen = a.generation.load(std::memory_order_acquire);
  const bool screenChanged = gen != t.shownGeneration || std::memcmp(a.palette, t.shownPalette, sizeof a.palette);
  // The cursor's look depends on its masks too.
  uint64_t key = uint64_t(m.hotX) << 48 ^ uint64_t(m.hotY) << 32;
  for (int i = 0; i < kCursorCells; ++i)
    key = key * 1099511628211ull ^ (uint64_t(m.screenMask[i]) << 16 | m.cursorMask[i]);
  const bool cursorChanged = cursor != t.shownCursor ||
                             (cursor && (m.x != t.shownCursorX || m.y != t.shownCursorY || key != t.shownCursorKey));
  if (!screenChanged && !cursorChanged) return true;
  const double now = emscripten_get_now();
  // Something changed: the program is not idle.
  t.awakeUntil_ms = std::max(t.awakeUntil_ms, now + kAwake_ms);
  if (!force && now - t.lastPresent_ms < kFrame_ms) return false;
  t.lastPresent_ms = now;

  uint8_t palette[kPaletteRegisters][4];
  PaletteRgba(a, palette);
  if (screenChanged) {
    t.shownGeneration = gen;
    std::memcpy(t.shownPalette, a.palette, sizeof a.palette);
    const auto& page = a.pages[a.visualPage.load() % kPageCount];
    uint8_t* out = t.frame.data();
    for (int y = 0; y < kScreenHeight_px; ++y)
      for (int x = 0; x < kScreenWidth_px; ++x, out += 4) std::memcpy(out, palette[page[y][x] & 15], 4);
    // The registers too: the page shows the folder's pictures in the screen's colours.
    qv_blit(t.frame.data(), int(t.frame.size()), a.palette);
  }
  t.shownCursor = cursor;
  t.shownCursorX = m.x;
  t.shownCursorY = m.y;
  t.shownCursorKey = key;
  if (cursor) {
    DrawCursor(a, palette);
    qv_cursor(m.x - m.hotX, m.y - m.hotY, t.cursor, int(sizeof t.cursor));
  } else {
    qv_cursor(0, 0, nullptr, 0);
  }
  return true;
}

// F12: the visible page through the palette, encoded as the desktop's F12 encodes
// it, handed to the page.
void Screenshot() {
  const Adapter& a = TheAdapter();
  uint8_t palette[kPaletteRegisters][4];
  PaletteRgba(a, palette);
  const auto& page = a.pages[a.visualPage.load() % kPageCount];
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t(kScreenWidth_px) * kScreenHeight_px * 3);
  for (int y = 0; y < kScreenHeight_px; ++y)
    for (int x = 0; x < kScreenWidth_px; ++x)
      rgb.insert(rgb.end(), palette[page[y][x] & 15], palette[page[y][x] & 15] + 3);
  const std::vector<uint8_t> file = png::EncodeRgb(rgb, kScreenWidth_px, kScreenHeight_px);
  qv_screenshot(file.data(), int(file.size()));
}

}  // namespace

uint64_t Now_ms() { return uint64_t(emscripten_get_now() - t.start_ms); }

void TakeInput() {
  int32_t events[4 * 64];
  for (;;) {
    int n = qv_take_events(events, 64);
    if (n > 0) t.awakeUntil_ms = std::max(t.awakeUntil_ms, emscripten_get_now() + kAwake_ms);
    for (int i = 0; i < n; ++i) {
      const int32_t* e = &events[4 * i];
      switch (e[0]) {
        case kMove: mouse::OnMotion(e[1], e[2]); break;
        case kButton: mouse::OnButton(e[1], e[2] != 0); break;
        case kKey: keyboard::PushKey(uint8_t(e[1]), uint8_t(e[2])); break;
        case kScreenshot: Screenshot(); break;
        default: break;
      }
    }
    // The page hands over the events up to a button's change; the rest wait for
    // the next poll.
    if (n < 64 || events[4 * (n - 1)] == kButton) break;
  }
  Present(false);
}

void Yield(int ms) {
  Present(false);
  qv_yield(ms);
  t.lastYield_ms = emscripten_get_now();
  TakeInput();
}

void IdlePoll() {
  const double now = emscripten_get_now();
  if (now - t.lastPoll_ms > kIdleGap_ms) t.awakeUntil_ms = std::max(t.awakeUntil_ms, now + kAwake_ms);
  // A change not yet shown is shown within a frame, a change of the folder kept first.
  if (!Present(false) || now < t.awakeUntil_ms) {
    Yield(0);
  } else {
    qv_idle();
    t.lastYield_ms = emscripten_get_now();
    t.awakeUntil_ms = t.lastYield_ms + kAwake_ms;
    TakeInput();
  }
  t.lastPoll_ms = emscripten_get_now();
}

void YieldIfDue() {
  if (emscripten_get_now() - t.lastYield_ms >= kSlice_ms) Yield(-1);
}

void SetGraphics(bool on) {
  qv_graphics(on ? 1 : 0);
  t.shownGeneration = ~0u;
  Present(true);
}

}  // namespace machine::web
