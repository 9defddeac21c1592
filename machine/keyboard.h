#pragma once
// The keyboard buffer of the adapter. Nothing flushes it: a key stays until read.
// Only the key-waiting test is the host's: on Linux it only looks
// (machine/linux/key_waiting.cpp); in the page it is where the browser delivers the keys.
#include <cstdint>

namespace machine::keyboard {

// Scan codes that extended keys deliver after their 0.
enum Scan : uint8_t {
  kF1 = 0x3B,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kHome = 0x47,
  kUp = 0x48,
  kPgUp = 0x49,
  kLeft = 0x4B,
  kRight = 0x4D,
  kEnd = 0x4F,
  kDown = 0x50,
  kPgDn = 0x51,
  kIns = 0x52,
  kDel = 0x53,
};

// Puts one key into the buffer: the character, or (ch 0) 0 and the scan code.
// False when the buffer is full and the key is lost, as on a PC. Called by the display.
bool PushKey(uint8_t ch, uint8_t scan = 0);

// Whether a byte is waiting.
bool KeyWaiting();

// Takes the next byte; 0 when none is waiting (callers test first).
uint8_t ReadByte();

// Makes the buffer's counters sane again after another program had it: counters
// that claim more bytes than the buffer holds are corrupt, and the buffer is
// emptied. True when it was.
bool MendBuffer();

}  // namespace machine::keyboard
