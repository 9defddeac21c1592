// J-CYCLIC.EXE: the Julia set of the pivot, coloured by the count modulo 12.
#include "engine/engine_main.h"

int main() { return engine::EngineMain(engine::SetKind::kJulia, engine::Colouring::kCyclic, "J-CYCLIC"); }
