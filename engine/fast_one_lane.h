#pragma once
// The fast path one pixel at a time, in plain float and double: the same exact steps
// and cycle finding as the vector path (fast_argument.h), for instruction sets with
// no vectors or none of doubles. Called by fast_vector.cpp on those targets.
#include "engine/fast_column.h"
#include "engine/picture.h"

namespace engine::one_lane {

// Fills counts for `columns` columns of x values xs, kRows each, as FastColumns does.
void Columns(const Picture& pic, const float* xs, int columns, int16_t* counts, FastStats& stats);

// One step from z = (zx, zy) of the pixel (x, y) (its c for Mandelbrot): the stored z
// afterwards, and whether the test passed.
FastStepLane OneStep(const Picture& pic, float x, float y, float zx, float zy, FastStats& stats);

}  // namespace engine::one_lane
