#include "engine/draw_picture.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include "engine/fast_column.h"
#include "engine/video.h"
#include "machine/processors.h"

namespace engine {

namespace {

constexpr int16_t kEsc = 27;

// What the workers and the drawing thread share for one run.
struct ColumnQueue {
  const Picture* pic = nullptr;
  Method method = Method::kFast;
  int threads = 1;                     // wanted, the drawing thread counted
  std::atomic<int> workersStarted{0};  // threads besides the drawing thread
  std::atomic<int> next{0};            // the next column to take, 0 .. kColumns - 1
  std::atomic<bool> stop{false};       // set on Esc: nobody takes another column
  std::atomic<bool> ready[kColumns] = {};
  // Left uninitialised: each column is written by its worker before it is ready,
  // and zeroing the lot would cost the start of every run some page faults.
  int16_t counts[kColumns][kRows];
};

// Takes the next column nobody has taken and computes it; false when none is left
// or the run was stopped.
bool ComputeNextColumn(ColumnQueue& q) {
  if (q.stop.load(std::memory_order_relaxed)) return false;
  int k = q.next.fetch_add(1, std::memory_order_relaxed);
  if (k >= kColumns) return false;
  ComputeColumn(*q.pic, q.method, kFirstColumn + k, q.counts[k]);
  q.ready[k].store(true, std::memory_order_release);
  q.ready[k].notify_one();
  return true;
}

// The threads form a tree, numbered from the drawing thread (0): it starts thread 1,
// and thread i starts threads 2i and 2i + 1 before it computes. A thread start costs
// tens of microseconds: this way the drawing thread pays for one and is at its first
// column at once, while the others come up in parallel. Each thread joins the ones
// it started.
struct Children {
  std::thread t[2];
};

void Work(ColumnQueue& q, int node);

void StartChildren(ColumnQueue& q, int node, Children& c) {
  for (int i = 0; i < (node == 0 ? 1 : 2); ++i) {
    const int child = node == 0 ? 1 : 2 * node + i;
    // No thread for a run that was stopped or has no column left to take.
    if (child >= q.threads || q.stop.load(std::memory_order_relaxed) ||
        q.next.load(std::memory_order_relaxed) >= kColumns)
      return;
    try {
      c.t[i] = std::thread(Work, std::ref(q), child);
    } catch (const std::system_error&) {
      // No more threads to be had (a process limit, or none at all): the picture
      // is the same with fewer, only slower.
      return;
    }
  }
}

void JoinChildren(Children& c) {
  for (std::thread& t : c.t)
    if (t.joinable()) t.join();
}

void Work(ColumnQueue& q, int node) {
  q.workersStarted.fetch_add(1, std::memory_order_relaxed);
  Children children;
  StartChildren(q, node, children);
  while (ComputeNextColumn(q)) {
  }
  JoinChildren(children);
}

// Until column k is ready, the drawing thread computes columns itself rather than
// wait: with no workers, that is column k itself, just before it is drawn.
void AwaitColumn(ColumnQueue& q, int k) {
  while (!q.ready[k].load(std::memory_order_acquire)) {
    if (!ComputeNextColumn(q)) {
      q.ready[k].wait(false, std::memory_order_acquire);  // a worker has it in hand
      return;
    }
  }
}

}  // namespace

long ComputeColumn(const Picture& pic, Method method, int column, int16_t counts[kRows]) {
  if (method == Method::kFast) return FastColumn(pic, column, counts).fallbackPixels;
  ReferenceColumn(pic, column, counts);
  return 0;
}

DrawOutcome DrawPicture(const Picture& pic, Method method, int threads) {
  std::unique_ptr<ColumnQueue> q(new ColumnQueue);
  q->pic = &pic;
  q->method = method;
  q->threads = threads < 1 ? machine::ProcessorsForThisProcess() : threads;
  Children children;

  DrawOutcome out;
  int16_t colours[kRows];
  for (int k = 0; k < kColumns; ++k) {
    if (PollKey() == kEsc) {
      out.stoppedByEsc = true;
      break;
    }
    // Only now: an Esc that was waiting before the first column costs no threads.
    if (k == 0) StartChildren(*q, 0, children);
    AwaitColumn(*q, k);
    for (int r = 0; r < kRows; ++r) colours[r] = pic.ColorTable[q->counts[k][r]];
    PutPictureColumn(int16_t(kFirstColumn + k), colours);
    out.columnsDrawn = k + 1;
  }
  // A worker finishes the column in hand (at most a few milliseconds) and takes no other.
  q->stop.store(true, std::memory_order_relaxed);
  JoinChildren(children);
  out.workersStarted = q->workersStarted.load(std::memory_order_relaxed);
  return out;
}

}  // namespace engine
