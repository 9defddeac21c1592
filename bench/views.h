#pragma once
// The benchmark views: one list for engine_bench, engine_bench_make, the fast path's
// check of whole pictures (tests/engine_fast_test.cpp) and the page's benchmark
// (tests/web/bench.mjs, which reads them from `engine_bench --views`).
#include <cstdint>

#include "engine/picture.h"

namespace bench {

struct View {
  const char* name;
  const char* program;  // the engine MAKE runs, which gives the set and the colouring
  double xStart, xStop, yStart, yStop;
  int detail;
  double xPivot = 0, yPivot = 0;
};

// The deep zoom keeps the picture area's aspect: 2e-4 wide, 2e-4 * 290 / 390 high.
inline constexpr double kDeepHalfHeight = 1e-4 * 290.0 / 390.0;

inline constexpr View kViews[] = {
    // Inside the main cardioid: every orbit repeats.
    {"inside", "M-BANDED", -0.1, 0.1, -0.1, 0.1, 768},
    {"whole", "M-BANDED", -2, 0.5, -1.25, 1.25, 768},
    {"julia", "J-BANDED", -1.6, 1.6, -1.2, 1.2, 768, -0.4, 0.6},
    // Near the boundary: nearly every orbit escapes, many late.
    {"deep", "M-CYCLIC", -0.7453 - 1e-4, -0.7453 + 1e-4, 0.1127 - kDeepHalfHeight, 0.1127 + kDeepHalfHeight, 768},
    // Every row at y = 0 with a pivot below the normal floats: zy stays subnormal.
    {"subnormal-julia", "J-BANDED", -1.8, 1.8, 0, 0, 770, -1, 1e-38},
    // The real axis of the main cardioid, with y within 1e-20 of it.
    {"near-axis", "M-BANDED", -0.1, 0.1, -1e-20, 1e-20, 768},
    // A Julia set of dust: no interior, every orbit escapes.
    {"dust", "J-BANDED", -1.8, 1.8, -1.4, 1.4, 770, 0.285, 0.013},
    // The Julia set of 0.25: its inside creeps towards the parabolic fixed point 1/2
    // along the real axis and never repeats, so y2 stays far below x2 for 768 steps.
    {"parabolic", "J-BANDED", -1.6, 1.6, -1.2, 1.2, 768, 0.25, 0},
};

inline engine::SetKind SetOf(const View& v) {
  return v.program[0] == 'J' ? engine::SetKind::kJulia : engine::SetKind::kMandelbrot;
}
inline engine::Colouring ColouringOf(const View& v) {
  return v.program[2] == 'C' ? engine::Colouring::kCyclic : engine::Colouring::kBanded;
}
// The view as the engine's parameter file gives it: every value rounded to float.
inline engine::Parameters ParametersOf(const View& v) {
  engine::Parameters p;
  p.XStart = float(v.xStart), p.XStop = float(v.xStop), p.YStart = float(v.yStart), p.YStop = float(v.yStop);
  p.Detail = int16_t(v.detail);
  p.XPivot = float(v.xPivot), p.YPivot = float(v.yPivot);
  return p;
}
inline engine::Picture PictureOf(const View& v) {
  return engine::PreparePicture(SetOf(v), ColouringOf(v), ParametersOf(v));
}

}  // namespace bench
