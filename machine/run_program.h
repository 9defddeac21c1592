#pragma once
// The DOS service that loads and runs a program. MAKE starts the engines with it.
// On Linux the program is a child process (machine/linux/run_program.cpp); the page links
// the engines into its module and runs the entry of that name to its end
// (machine/web/run_program.cpp).
#include <string_view>

namespace machine::dos {

// The end of a program run by RunProgram.
struct RunResult {
  bool started = false;   // false: the program could not be started
  bool signaled = false;  // ended by a signal
  int exitCode = 0;
  int signal = 0;
};

// Runs the program of that name from the current directory (no search path, no
// command shell) with the screen inherited, and waits for it while the display
// keeps presenting the screen and feeding keys.
RunResult RunProgram(std::string_view name);

}  // namespace machine::dos
