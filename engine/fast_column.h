#pragma once
// The fast path: the escape counts of screen columns from SIMD lanes evaluated in IEEE
// double, equal to ReferenceColumn's for every pixel. The reasoning that makes them
// equal is in fast_argument.h.
#include <cstdint>
#include <vector>

#include "engine/picture.h"

namespace engine {

struct FastStats {
  long fallbackPixels = 0;  // pixels with at least one step done in long double
  long extendedSteps = 0;   // lane steps done in long double
  long cyclePixels = 0;     // pixels ended by finding their orbit repeat
};

// Fills counts for `columns` screen columns from firstColumn on (at most kColumns),
// column after column, kRows each. The columns are computed in one go: lanes that
// finish near the end of one column start pixels of the next. A step that cannot be
// shown to store what the rule stores is done for its lanes by the reference's own
// step in long double.
FastStats FastColumns(const Picture& pic, int firstColumn, int columns, int16_t* counts);

// The instruction set the fast path runs on (for the benchmark's report).
const char* FastPathTarget();

// For the tests and the benchmark: the instruction sets compiled in that this
// processor has, best first, and a way to make the fast path run on one of them
// (0: the best again). Not to be called while another thread runs the fast path.
std::vector<int64_t> FastPathTargets();
void UseFastPathTarget(int64_t target);
const char* FastPathTargetName(int64_t target);  // "AVX2", "SSE4", ...

// For the tests: one step of the fast path on the instruction set in use, from the
// z (zx, zy) of the pixel (x, y) (Mandelbrot: its c; Julia: c is the pivot), in every
// lane of a vector at once. For each lane, the z it stored and whether its test passed.
struct FastStepLane {
  float zx = 0, zy = 0;
  bool passed = false;
};
std::vector<FastStepLane> FastStep(const Picture& pic, float x, float y, float zx, float zy);
// The same with a start of its own in each lane: lane i from starts[i % starts.size()]
// (one lane at a time, one result for each start).
struct FastStepStart {
  float x = 0, y = 0, zx = 0, zy = 0;
};
std::vector<FastStepLane> FastStep(const Picture& pic, const std::vector<FastStepStart>& starts);

// For the benchmark: about `laneSteps` lane steps of the bare common step on the
// instruction set in use (the step as the columns take it, with no refill, cycle
// finding or step redone in extended), to set the columns' time against. Returns
// the lanes of one vector, or 0 where there is no bare step (one lane at a time).
size_t FastBareSteps(const Picture& pic, long laneSteps);

}  // namespace engine
