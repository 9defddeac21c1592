#pragma once
// The thin layer over the mouse driver: one operation for each driver function the
// shell uses, the two cursor shapes and the start-up test.
#include <cstdint>

namespace shell {

struct MouseStatus {
  bool Present = false;     // the driver answered the reset
  int16_t ButtonCount = 0;  // buttons reported; not used further
};

struct MouseEvent {
  int16_t Buttons = 0;  // state bits: bit 0 left, bit 1 right
  int16_t Count = 0;    // presses or releases since the previous query of that kind
  int16_t X = 0;        // cursor column, or the column at the counted event
  int16_t Y = 0;        // cursor row, or the row at the counted event
};

constexpr int16_t kLeftButton = 0;

MouseStatus MouseReset();
void ShowMouse();
void HideMouse();
void GetMouseState(MouseEvent& event);  // Count is left as it was
void SetMousePos(int16_t x, int16_t y);
void GetButtonPress(int16_t button, MouseEvent& event);
void GetButtonRelease(int16_t button, MouseEvent& event);
void SetXRange(int16_t a, int16_t b);
void SetYRange(int16_t a, int16_t b);
void SetGraphicsCursor(int16_t hotX, int16_t hotY, const uint16_t masks[32]);
void HandCursor();
void CrossCursor();

// Start-up: without a mouse the program ends here, in text mode, with exit code 0.
void RequireMouse();

}  // namespace shell
