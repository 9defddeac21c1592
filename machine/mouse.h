#pragma once
// The mouse driver: one record of hardware state, driven by the display's pointer
// events and queried through the driver functions 0 to 9 with their registers.
#include <cstdint>

namespace machine::mouse {

constexpr int kButtons = 3;  // 0 left, 1 right, 2 middle

struct MouseDriverState {
  bool installed = true;                                 // false: the driver does not answer the reset
  int x = 320, y = 175;                                  // cursor position in screen pixels, always inside the ranges
  int minX = 0, maxX = 639;                              // horizontal range
  int minY = 0, maxY = 349;                              // vertical range
  int visibility = -1;                                   // show/hide counter: the cursor shows when it is 0
  uint16_t buttons = 0;                                  // bit per button held down
  uint16_t pressCount[kButtons] = {};                    // presses since the last press query of that button
  uint16_t releaseCount[kButtons] = {};                  // releases since the last release query
  int pressX[kButtons] = {}, pressY[kButtons] = {};      // position at the last counted press
  int releaseX[kButtons] = {}, releaseY[kButtons] = {};  // position at the last counted release
  int hotX = 0, hotY = 0;                                // hot spot within the cursor cell
  uint16_t screenMask[16] = {};                          // AND mask, one word a row, leftmost pixel in bit 15
  uint16_t cursorMask[16] = {};                          // XOR mask
};

// The driver's state. Read by the display to draw the cursor.
const MouseDriverState& State();

// Registers of a driver call: the function in ax, arguments and results as the
// function defines them; mask points at 32 words for function 9.
struct Registers {
  int16_t ax = 0, bx = 0, cx = 0, dx = 0;
  const uint16_t* mask = nullptr;
};

// One driver call (the software interrupt of the mouse).
void Interrupt(Registers& regs);

// Pointer events from the display. Positions are clamped to the ranges.
void OnMotion(int x, int y);
void OnButton(int button, bool down);

}  // namespace machine::mouse
