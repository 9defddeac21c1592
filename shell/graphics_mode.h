#pragma once
// Entering and leaving the graphics mode, and the guarantee that the screen is back
// in text mode however the program ends.

namespace shell {

// Start-up: registers the linked driver; without a usable one the program ends
// here with "Graphics board required - Program aborted." and exit code 0.
void RegisterDriver();

// Enters the 640 x 350, 16-colour mode and installs GraphExit as exit handler.
void StartGraphics();

// Leaves graphics mode and clears the text screen. Runs exactly once per run: as
// exit handler, or called by EXIT.
void GraphExit();

}  // namespace shell
