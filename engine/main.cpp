// An engine program: reads the view from the parameter file and draws its picture
// into the picture area of the screen it shares with the shell. Built four times;
// the set and the colour mapping are the two choices made when compiling:
//   QV_ENGINE_JULIA   1 for the Julia set (constant = pivot), 0 for the Mandelbrot set
//   QV_ENGINE_BANDED  1 for eleven bands of the detail, 0 for the count modulo 12
//   QV_ENGINE_NAME    the program's name, for its error reports
#include <cstdio>

#include "engine/draw_picture.h"
#include "engine/parameter_file.h"
#include "engine/picture.h"
#include "machine/adapter.h"

namespace {

constexpr engine::SetKind kSet = QV_ENGINE_JULIA ? engine::SetKind::kJulia : engine::SetKind::kMandelbrot;
constexpr engine::Colouring kColouring = QV_ENGINE_BANDED ? engine::Colouring::kBanded : engine::Colouring::kCyclic;

}  // namespace

int main() {
  engine::Parameters params;
  if (engine::ReadOutcome r = engine::ReadParameterFile(kSet, params); !r.ok) {
    std::fprintf(stderr, "%s: %s\n", QV_ENGINE_NAME, r.error.c_str());
    return 1;
  }
  if (!machine::AttachInheritedAdapter()) {
    std::fprintf(stderr, "%s: started without a shared screen; run it from the shell\n", QV_ENGINE_NAME);
    return 1;
  }
  const engine::Picture pic = engine::PreparePicture(kSet, kColouring, params);
  engine::DrawPicture(pic, engine::Method::kFast);
  return 0;
}
