// M-BANDED.EXE: the Mandelbrot set, coloured in eleven bands of the detail.
#include "engine/engine_main.h"

int main() { return engine::EngineMain(engine::SetKind::kMandelbrot, engine::Colouring::kBanded, "M-BANDED"); }
