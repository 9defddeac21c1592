#pragma once
// The column loop of an engine: columns are computed ahead by worker threads and
// drawn by the drawing thread alone, left to right, with one PollKey before each.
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
  int workersStarted = 0;  // threads besides the drawing thread
};

// Draws the picture area column by column: PollKey, and on Esc stop before the
// column; otherwise write its 291 pixels in the colours of their counts with one
// PutPictureColumn. `threads` counts the drawing thread; below 1 it means one per
// processor this process may run on. Workers only compute, never draw, and on Esc
// stop after the column in hand. A worker that cannot start is done without: the
// drawing thread computes the columns nobody has taken, with no workers at all each
// one just before drawing it.
DrawOutcome DrawPicture(const Picture& pic, Method method, int threads = 0);

}  // namespace engine
