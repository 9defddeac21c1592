// The four engine programs of the web edition: the same entry as the four Linux
// programs' mains, linked into the page's module and run by name.
#include "engine/engine_main.h"
#include "machine/web/programs.h"

namespace {

using engine::Colouring;
using engine::SetKind;

int MBanded() { return engine::EngineMain(SetKind::kMandelbrot, Colouring::kBanded, "M-BANDED"); }
int MCyclic() { return engine::EngineMain(SetKind::kMandelbrot, Colouring::kCyclic, "M-CYCLIC"); }
int JBanded() { return engine::EngineMain(SetKind::kJulia, Colouring::kBanded, "J-BANDED"); }
int JCyclic() { return engine::EngineMain(SetKind::kJulia, Colouring::kCyclic, "J-CYCLIC"); }

}  // namespace

namespace machine::dos {

const LinkedProgram kLinkedPrograms[] = {
    {"M-BANDED.EXE", MBanded}, {"M-CYCLIC.EXE", MCyclic}, {"J-BANDED.EXE", JBanded}, {"J-CYCLIC.EXE", JCyclic}};
const int kLinkedProgramCount = sizeof kLinkedPrograms / sizeof kLinkedPrograms[0];

}  // namespace machine::dos
