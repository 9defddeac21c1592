#pragma once
// The Palette of the ShellState and how it reaches the display.
#include <cstdint>

namespace shell {

// The default palette: 0 to 11 for the pictures, 12 to 15 the shell's own
// green, dark grey, light grey and white.
constexpr int8_t kDefaultPalette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 56, 7, 63};

void SetDefaultPalette();  // the default values into the Palette; not applied
void ApplyPalette();       // the Palette to the display's registers; negative entries leave theirs

}  // namespace shell
