#pragma once
// The engines' small video and keyboard library, working on the shared screen
// (page 0 of the adapter) and the shared key buffer. Every argument is a signed
// 16-bit value taken by reference (PutPictureColumn's colours an array of them);
// GetDot writes its result through its last one.
//
// The library keeps one piece of state, the current point, (0, 0) at program start;
// it is not reentrant. The engines call only PutPictureColumn and PollKey.
#include <cstdint>

#include "common/handover.h"

namespace engine {

// Sets the video mode in the low byte of mode. The adapter knows one graphics mode,
// 10h (640 x 350, 16 colours): setting it clears both pages (unless bit 7 of the
// mode byte asks to keep display memory), loads the power-on palette and shows page
// 0. Any other mode does not exist on this adapter and has no effect.
void SetVideoMode(const int16_t& mode);

// Current point := (x, y).
void SetPenPosition(const int16_t& x, const int16_t& y);

// A line from (x1, y1) towards (x2, y2), end point excluded: exactly max(|dx|, |dy|)
// dots, none when the points are equal. DrawLine is solid, DrawDottedLine draws
// every other dot, starting with the first. No engine draws a dotted line: they
// belong to the library's set of routines, and only the tests call them.
void DrawLine(const int16_t& x1, const int16_t& y1, const int16_t& x2, const int16_t& y2, const int16_t& colour);
void DrawDottedLine(const int16_t& x1, const int16_t& y1, const int16_t& x2, const int16_t& y2, const int16_t& colour);

// The same from (x, y) to the current point; then current point := (x, y).
void DrawLineTo(const int16_t& x, const int16_t& y, const int16_t& colour);
void DrawDottedLineTo(const int16_t& x, const int16_t& y, const int16_t& colour);

// Writes one dot on page 0 in the low byte of colour: the low four bits are the
// colour index; with bit 7 set they are combined with the dot by exclusive-or.
// Dots off the 640 x 350 screen are dropped: outside it there is no display memory
// of page 0 to write to.
void PutDot(const int16_t& x, const int16_t& y, const int16_t& colour);

// Writes one whole column of the picture area, rows 35 to 325 top to bottom, from
// colours[0 .. 290], each dot by PutDot's rule; then tells the display once. It
// leaves the screen as 291 DrawLine calls from (column, row) to (column + 1, row + 1)
// would, at the cost of one write per column. A column outside the picture area
// (240 .. 630) is not written.
void PutPictureColumn(const int16_t& column, const int16_t colours[handover::kPictureHeight]);

// result := the colour index of dot (x, y) of page 0; 0 off the screen. No engine
// reads a dot back; the library keeps it, and the tests read with it.
void GetDot(const int16_t& x, const int16_t& y, int16_t& result);

// Background and palette setting; the high byte of value selects what (the colour
// set id), the low byte is the colour. Id 0 sets the background: palette register 0
// gets the colour value that index (low byte & 15) has in the power-on palette, so
// the background shows that standard colour. Id 1 selects one of the two colour sets
// of the 4-colour modes and has no effect in the 16-colour mode; other ids neither.
void SetColors(const int16_t& value);

// -1 when no key is waiting; otherwise the key, which is consumed: a character
// (0 .. 255), or for an extended key its scan code times 256. Never waits.
int16_t PollKey();

// Waits until a key is waiting, then returns it as PollKey does. The engines only
// poll (an Esc stops a picture); the library keeps it, and only the tests call it.
int16_t WaitKey();

}  // namespace engine
