#pragma once
// Entering and leaving the graphics mode, and the guarantee that the screen is back
// in text mode however the program ends.
#include <string_view>

namespace shell {

// Start-up: registers the linked driver; without a usable one the program ends
// here with "Graphics board required - Program aborted." and exit code 0.
void RegisterDriver();

// The start-up refusals (no graphics board, no mouse): the message on the cleared
// text screen, in white at column 20 of row 12, then the end with exit code 0.
[[noreturn]] void RefuseStart(std::string_view message);

// Enters the 640 x 350, 16-colour mode and installs GraphExit as exit handler.
void StartGraphics();

// Leaves graphics mode and clears the text screen. Runs exactly once per run: as
// exit handler, or called by EXIT.
void GraphExit();

}  // namespace shell
