#pragma once
// The date box and the running clock of the title band, and the date form of
// the ShellState's DateText.
#include <string>

#include "machine/clock.h"

namespace shell {

// Draws an empty box of 96 x 17 pixels and resets its state. `which` is the date
// box or the time box.
enum class Box { kDate, kTime };
void StatusBox(Box which, int x, int y, int outline, int lit, int shadow, int face);

void ShowDate(int color);  // brings the date box up to date
void ShowTime(int color);  // the same for the clock; draws only when its text changed

// DateText := today's date in its form.
void SetDateText();

// The three text forms: "03/02/1995", "01:05:09" (hours above 12 less 12),
// and DateText's "3/2/1995".
std::string DateBoxText(const machine::clock::DateTime& t);
std::string TimeBoxText(const machine::clock::DateTime& t);
std::string DateTextOf(const machine::clock::DateTime& t);

}  // namespace shell
