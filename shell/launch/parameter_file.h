#pragma once
// The parameter file: the current view, handed from the shell to an engine.
#include "common/handover.h"

namespace shell {

using handover::kParameterFileName;

// Writes the seven CR LF lines of "Fractal.dat" from the ShellState: XStart,
// XStop, YStart, YStop, Detail, XPivot, YPivot. False when the file could not be
// written completely; the old file then stays as it was. Called by MAKE.
bool WriteParameterFile();

}  // namespace shell
