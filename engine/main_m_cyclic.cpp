// M-CYCLIC.EXE: the Mandelbrot set, coloured by the count modulo 12.
#include "engine/engine_main.h"

int main() { return engine::EngineMain(engine::SetKind::kMandelbrot, engine::Colouring::kCyclic, "M-CYCLIC"); }
