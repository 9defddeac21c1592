#pragma once
// The whole run of an engine program: read the view from the parameter file,
// attach to the shared screen and draw the picture. Called by each program's main
// (on Linux the four programs M-BANDED.EXE ... J-CYCLIC.EXE; elsewhere the machine
// may run the same entry as a program of its own). Returns the exit code.
#include "engine/picture.h"

namespace engine {

int EngineMain(SetKind set, Colouring colouring, const char* programName);

}  // namespace engine
