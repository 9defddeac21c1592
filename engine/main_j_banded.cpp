// J-BANDED.EXE: the Julia set of the pivot, coloured in eleven bands of the detail.
#include "engine/engine_main.h"

int main() { return engine::EngineMain(engine::SetKind::kJulia, engine::Colouring::kBanded, "J-BANDED"); }
