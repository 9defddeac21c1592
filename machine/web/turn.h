#pragma once
// The web machine's turns: the page's events come in, the canvas is brought up to
// date and the browser runs, while the module waits (Asyncify). Private to machine/.
#include <cstdint>

namespace machine::web {

// Milliseconds since the module started.
uint64_t Now_ms();

// Takes the page's pending events into the keyboard buffer and the mouse driver,
// and presents the screen when it changed (at most once a frame).
void TakeInput();

// Gives the browser its turn: for about ms milliseconds (0: the timer's shortest
// wait, for an idle poll), or with a negative ms just long enough for the page to
// handle what is pending. The folder is kept first when something wrote to it.
void Yield(int ms);

// An input poll of a program waiting for something to happen: a turn as Yield(0)
// gives while anything happens, and once nothing has for a moment, a wait for the
// page's next event or the clock's next second (a hidden page: for being shown),
// not a turn of the timer's shortest wait some hundred times a second.
void IdlePoll();

// A program's key test: gives the browser its turn when the last one is a slice
// ago, so that a long computation still shows its picture growing and sees Esc.
void YieldIfDue();

// The canvas shows the screen (or the page shows the text screen).
void SetGraphics(bool on);

}  // namespace machine::web
