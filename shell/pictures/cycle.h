#pragma once
// CYCLE: the colours of entries 1 to 11 rotate one place every 250 ms until a key
// is pressed, so the bands of the picture seem to flow.
#include <cstdint>

#include "shell/state.h"

namespace shell {

constexpr int kCycleStep_ms = 250;

// Step n (counted from 0) of a rotation of the saved colours of entries 1 to 11
// (saved[1] .. saved[11]): entry i shows saved colour ((i - 1 + n) mod 11) + 1.
void CycleArrangement(const int8_t (&saved)[12], int step, PaletteRecord& palette);

}  // namespace shell
