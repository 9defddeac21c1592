#pragma once
// The x87 unit's control word. Windows starts a new thread with a 53-bit
// significand (0x27F); the extended type needs the full 64 bits that the
// program's first thread has (0x37F: round to nearest, every exception masked).
// Private to the Windows machine.
#include <cstdint>

namespace machine::x87 {

constexpr uint16_t kFullPrecision = 0x37F;

inline uint16_t ControlWord() {
  uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

inline void SetFullPrecision() {
  const uint16_t word = kFullPrecision;
  __asm__ volatile("fldcw %0" : : "m"(word));
}

}  // namespace machine::x87
