#pragma once
// The display: it only shows the adapter and feeds the keyboard and the mouse
// driver. On Linux it is the window or the headless runner, chosen at start-up
// (machine/linux/display.cpp): the headless machine when QUORVELIXAN_SCRIPT names a script,
// else the window. The page's display is its canvas (machine/web/display.cpp), and every
// wait gives the browser its turn.
// Called by the graphics library, the console, the mouse driver, the clock and the
// program-running service; nothing outside machine/ calls it.
#include <sys/types.h>

#include <cstdint>

namespace machine::display {

// Whether a screen can be opened here (the window needs a display; the headless
// machine always can). Opens the backend on first call.
bool Available();
bool Headless();

void EnterGraphicsMode();  // the window appears
void LeaveGraphicsMode();  // the window goes

// One input poll: events reach the keyboard and the mouse driver, the screen is
// presented when it changed. Headless, machine time moves on by a small step and
// the script's next lines apply. May end the program (window closed, script done).
void Poll();

// Lets the machine run on for ms milliseconds (headless: machine time jumps).
void Delay(int ms);

// Milliseconds of machine time since start.
uint64_t Now_ms();

// The driver moved the pointer: the host pointer follows.
void WarpPointer(int x, int y);

// The speaker.
void Tone(int hz);
void Silence();

// Waits for a child program that shares the screen, presenting and feeding keys.
// Closing the window stops the child and ends the shell. Returns the wait status.
// Linux only: the page has no child processes (run_program.h).
int WaitForChild(pid_t child);

}  // namespace machine::display
