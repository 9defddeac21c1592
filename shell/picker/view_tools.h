#pragma once
// The SIZE tools' one piece of arithmetic, shared by every tool that points into
// the picture (SizeCommand itself is declared with the other commands).
#include "shell/state.h"

namespace shell {

// The plane value at a pointer offset from the first column or row:
// Start + ((Stop - Start) / Steps) x Offset, evaluated in this order in extended
// precision and rounded once to the shell's real. With the start view this gives
// the nearest real to the exact value at every column and row, so the centre is
// exactly 0 and the edges exactly -5 and 5. Steps is 390 across, 290 down.
Real PlaneValue(Real start, Real stop, int steps, int offset);

}  // namespace shell
