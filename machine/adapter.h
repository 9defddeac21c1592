#pragma once
// The video adapter: two pages of 640 x 350 colour indices, sixteen palette
// registers, the page being shown, and the keyboard buffer. Wherever it lives, an
// engine started by the shell draws straight into the screen the user sees and
// reads the keys the user presses. On Linux (machine/linux/adapter.cpp) it is one shared
// memory object that the engine's process inherits; the page (machine/web/adapter.cpp)
// keeps it in the memory of its one module, where the engines run too.
#include <atomic>
#include <cstdint>

namespace machine {

constexpr int kScreenWidth_px = 640;
constexpr int kScreenHeight_px = 350;
constexpr int kPageCount = 2;
constexpr int kPaletteRegisters = 16;
constexpr int kKeyBufferBytes = 64;

// Keys as a PC delivers them: a character, or 0 followed by the scan code. One
// process writes (the display of the shell) and one reads (the shell or its engine).
struct KeyBuffer {
  std::atomic<uint32_t> head{0};        // index of the next byte to read
  std::atomic<uint32_t> tail{0};        // index of the next byte to write
  uint8_t bytes[kKeyBufferBytes] = {};  // a ring, indexed modulo its size
};

struct Adapter {
  uint32_t magic = 0;                                                 // kAdapterMagic once set up
  uint32_t size_bytes = 0;                                            // sizeof(Adapter) of the creator
  uint8_t pages[kPageCount][kScreenHeight_px][kScreenWidth_px] = {};  // colour indices 0..15
  uint8_t palette[kPaletteRegisters] = {};                            // 6-bit EGA colour values
  std::atomic<uint32_t> visualPage{0};                                // page the display shows
  std::atomic<uint32_t> generation{0};                                // bumped by every change to show
  KeyBuffer keys;
};

constexpr uint32_t kAdapterMagic = 0x51565831;  // "QVX1"

// The palette registers after a mode set: the 16 standard colours of the mode.
constexpr uint8_t kPowerOnPalette[kPaletteRegisters] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// The environment variables through which a child finds the inherited screen and
// the program it belongs to.
constexpr const char* kScreenVariable = "QUORVELIXAN_SCREEN";
constexpr const char* kScreenOwnerVariable = "QUORVELIXAN_SCREEN_OWNER";

// The shell's adapter, created on first use. Called by the graphics library, the
// console, the keyboard and the display.
Adapter& TheAdapter();

// Maps the screen inherited from the shell. Called once by an engine at start;
// false when the program was started without one. From then on the engine ends
// when the shell does: a shell that was killed leaves no engine drawing on.
bool AttachInheritedAdapter();

// Marks the visible screen as changed, so that the display presents it again.
inline void ScreenChanged() { TheAdapter().generation.fetch_add(1, std::memory_order_release); }

// The colour that a 6-bit EGA value shows: each channel (2 x primary + secondary) x 85,
// red from bits 2 and 5, green from 1 and 4, blue from 0 and 3; bits 6 and 7 unused.
struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb EgaToRgb(uint8_t v) {
  return Rgb{uint8_t(((v >> 2 & 1) * 2 + (v >> 5 & 1)) * 85), uint8_t(((v >> 1 & 1) * 2 + (v >> 4 & 1)) * 85),
             uint8_t(((v & 1) * 2 + (v >> 3 & 1)) * 85)};
}

}  // namespace machine
