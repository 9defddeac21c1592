#pragma once
// The column loop of an engine: columns are computed ahead by worker threads and
// drawn by the drawing thread alone, left to right, with one PollKey before each.
#include <atomic>
#include <cstdint>

#include "engine/picture.h"

namespace engine {

enum class Method {
  kReference,  // the plain long double loop, pixel by pixel
  kFast,       // SIMD lanes, with the reference's step wherever a lane is in doubt
};

// The columns a thread takes at a time: the fast path's lanes go on from one column
// to the next, so that fewer of them idle at each column's end. Up to
// kColumnsPerTake while many are left, one by one towards the end, so that the
// threads still finish together.
constexpr int kColumnsPerTake = 4;
inline int ColumnsToTake(int left, int threads) {
  const int share = left / (2 * (threads < 1 ? 1 : threads));
  return share < 1 ? 1 : share > kColumnsPerTake ? kColumnsPerTake : share;
}

// Takes the next columns nobody has taken: advances `next` (the first column not
// taken, 0 .. kColumns) by ColumnsToTake, sets first to the first of them and
// returns how many; 0 when none is left.
inline int TakeColumns(std::atomic<int>& next, int threads, int& first) {
  int k = next.load(std::memory_order_relaxed), taken;
  do {
    if (k >= kColumns) return 0;
    taken = ColumnsToTake(kColumns - k, threads);
  } while (!next.compare_exchange_weak(k, k + taken, std::memory_order_relaxed));
  first = k;
  return taken;
}

// Computes the escape counts of `columns` columns from firstColumn on into counts
// (column after column, kRows each); returns how many of their pixels had a step
// done in long double by the fast path (0 for the reference method).
long ComputeColumns(const Picture& pic, Method method, int firstColumn, int columns, int16_t* counts);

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
