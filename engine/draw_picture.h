#pragma once
// The column loop of an engine: columns are computed ahead in worker threads and
// drawn by the main thread alone, left to right, with one PollKey before each.
#include <cstdint>

#include "engine/picture.h"

namespace engine {

enum class Method {
  kReference,  // the plain long double loop, pixel by pixel
  kFast,       // SIMD lanes, with the reference's step wherever a lane is in doubt
};

// Computes the escape counts of one column; returns how many of its pixels had a
// step done in long double by the fast path (0 for the reference method).
long ComputeColumn(const Picture& pic, Method method, int column, int16_t counts[kRows]);

struct DrawOutcome {
  int columnsDrawn = 0;
  bool stoppedByEsc = false;
};

// Draws the picture area column by column: PollKey, and on Esc stop before the
// column; otherwise draw its 291 pixels, each as a DrawLine from (col, row) to
// (col + 1, row + 1) in the colour of its count. Workers only compute, never draw;
// on Esc they stop after the column in hand. workers < 1 means one per processor.
DrawOutcome DrawPicture(const Picture& pic, Method method, int workers = 0);

}  // namespace engine
