#include "engine/draw_picture.h"

#include <atomic>
#include <cstddef>
#include <memory>

#include "engine/fast_column.h"
#include "engine/video.h"
#include "machine/processors.h"
#include "machine/wake.h"
#include "machine/workers.h"

namespace engine {

namespace {

constexpr int16_t kEsc = 27;

// What the workers and the drawing thread share for one run.
struct ColumnQueue {
  const Picture* pic = nullptr;
  Method method = Method::kFast;
  int threads = 1;                             // wanted, the drawing thread counted
  std::atomic<int> next{0};                    // the next column to take, 0 .. kColumns - 1
  std::atomic<bool> stop{false};               // set on Esc: nobody takes another column
  std::atomic<uint32_t> ready[kColumns] = {};  // 1 once the column's counts are written
  // The column the drawing thread sleeps on, -1 while it does not: a wake-up is a
  // system call, and one for every column nobody waited on cost more than the
  // waits it served.
  std::atomic<int> awaited{-1};
  // The columns' colours, a byte a pixel: the drawing thread reads each column
  // from the cache of the processor that made it, and the fewer lines the better
  // (as the fewer pages to fault in at the start of every run). Left uninitialised:
  // each column is written by its worker before it is ready.
  uint8_t colours[kColumns][kRows];
};

// The last whole picture's queue: its workers may still be about to find no column
// left, so it is freed only once they are joined, before the next picture, and
// never at the process's exit.
ColumnQueue* g_lastQueue = nullptr;

// Takes the next columns nobody has taken and computes them; false when none is
// left or the run was stopped.
bool ComputeNextColumn(ColumnQueue& q) {
  if (q.stop.load(std::memory_order_relaxed)) return false;
  int k = 0;
  const int taken = TakeColumns(q.next, q.threads, k);
  if (taken == 0) return false;
  int16_t counts[kColumnsPerTake][kRows];
  ComputeColumns(*q.pic, q.method, kFirstColumn + k, taken, counts[0]);
  for (int i = 0; i < taken; ++i)
    for (int r = 0; r < kRows; ++r) q.colours[k + i][r] = uint8_t(q.pic->ColorTable[counts[i][r]]);
  for (int i = k; i < k + taken; ++i) q.ready[i].store(1, std::memory_order_release);
  // Either this sees the drawing thread's column, or the drawing thread sees the
  // columns ready before it sleeps (both sides fence between store and load).
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const int awaited = q.awaited.load(std::memory_order_relaxed);
  if (awaited >= k && awaited < k + taken) machine::WakeAll(q.ready[awaited]);
  return true;
}

void* Work(void* arg) {
  ColumnQueue& q = *static_cast<ColumnQueue*>(arg);
  while (ComputeNextColumn(q)) {
  }
  return nullptr;
}

// Starts the workers, all from the drawing thread: a start costs it tens of
// microseconds, while each worker computes from the moment it runs. (Workers that
// start one another in a tree spare the drawing thread but come up later, and
// pictures took longer.) A worker that cannot start is done without: no more
// threads to be had (a process limit, or none at all) gives the same picture, only
// slower.
void StartWorkers(ColumnQueue& q) {
  if (q.threads > 1 && !machine::workers::Reserve(size_t(q.threads - 1))) return;
  for (int i = 1; i < q.threads; ++i) {
    // No thread for a run that has no column left to take.
    if (q.next.load(std::memory_order_relaxed) >= kColumns) return;
    if (!machine::workers::Start(Work, &q)) return;
  }
}

// Until column k is ready, the drawing thread computes columns itself rather than
// wait: with no workers, that is column k itself, just before it is drawn.
void AwaitColumn(ColumnQueue& q, int k) {
  while (q.ready[k].load(std::memory_order_acquire) == 0) {
    if (!ComputeNextColumn(q)) {
      // A worker has it in hand.
      q.awaited.store(k, std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      while (q.ready[k].load(std::memory_order_acquire) == 0) machine::WaitWhile(q.ready[k], 0);
      q.awaited.store(-1, std::memory_order_relaxed);
      return;
    }
  }
}

// One thread: each column computed just before it is drawn, a take at a time, into
// a buffer on the stack; the queue's room for the whole picture would be faulted in
// page by page for nothing.
DrawOutcome DrawAlone(const Picture& pic, Method method) {
  DrawOutcome out;
  int16_t counts[kColumnsPerTake][kRows];
  int16_t colours[kRows];
  int first = 0, taken = 0;  // the columns held in counts
  for (int k = 0; k < kColumns; ++k) {
    if (PollKey() == kEsc) {
      out.stoppedByEsc = true;
      break;
    }
    if (k >= first + taken) {
      first = k;
      taken = ColumnsToTake(kColumns - k, 1);
      ComputeColumns(pic, method, kFirstColumn + k, taken, counts[0]);
    }
    for (int r = 0; r < kRows; ++r) colours[r] = pic.ColorTable[counts[k - first][r]];
    PutPictureColumn(int16_t(kFirstColumn + k), colours);
    out.columnsDrawn = k + 1;
  }
  return out;
}

}  // namespace

long ComputeColumns(const Picture& pic, Method method, int firstColumn, int columns, int16_t* counts) {
  if (method == Method::kFast) return FastColumns(pic, firstColumn, columns, counts).fallbackPixels;
  for (int k = 0; k < columns; ++k) ReferenceColumn(pic, firstColumn + k, counts + k * kRows);
  return 0;
}

DrawOutcome DrawPicture(const Picture& pic, Method method, int threads) {
  if (threads < 1) threads = machine::ProcessorsForThisProcess();
  if (ColumnQueue* last = g_lastQueue) {  // an earlier picture's, ended long since
    machine::workers::JoinAll();
    delete last;
    g_lastQueue = nullptr;
  }
  if (threads == 1) return DrawAlone(pic, method);

  std::unique_ptr<ColumnQueue> q(new ColumnQueue);
  q->pic = &pic;
  q->method = method;
  q->threads = threads;

  DrawOutcome out;
  int16_t colours[kRows];
  for (int k = 0; k < kColumns; ++k) {
    if (PollKey() == kEsc) {
      out.stoppedByEsc = true;
      break;
    }
    // Only now: an Esc that was waiting before the first column costs no threads.
    if (k == 0) StartWorkers(*q);
    AwaitColumn(*q, k);
    for (int r = 0; r < kRows; ++r) colours[r] = q->colours[k][r];
    PutPictureColumn(int16_t(kFirstColumn + k), colours);
    out.columnsDrawn = k + 1;
  }
  // A worker finishes the columns in hand (at most a few milliseconds) and takes no other.
  q->stop.store(true, std::memory_order_relaxed);
  out.workersStarted = machine::workers::Started();
  if (out.columnsDrawn == kColumns) {
    // Every column is drawn, so no worker holds one: each is at most about to find
    // none left. The threads are left to end by themselves (or with the process),
    // with the queue kept for them, and are joined only before the next picture:
    // joining them one by one, or only waiting for a worker that another process
    // holds off its processor, took longer than drawing the picture on many
    // processors.
    g_lastQueue = q.release();
  } else {
    machine::workers::JoinAll();
  }
  return out;
}

}  // namespace engine
