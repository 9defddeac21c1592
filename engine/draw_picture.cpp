#include "engine/draw_picture.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/fast_column.h"
#include "engine/video.h"

namespace engine {

namespace {

constexpr int16_t kEsc = 27;

// What the workers and the drawing thread share for one run.
struct ColumnQueue {
  const Picture* pic = nullptr;
  Method method = Method::kFast;
  std::atomic<int> next{0};        // the next column a worker takes, 0 .. kColumns - 1
  std::atomic<bool> stop{false};   // set on Esc: no worker starts another column
  std::atomic<bool> ready[kColumns] = {};
  int16_t counts[kColumns][kRows] = {};
};

void Work(ColumnQueue& q) {
  for (;;) {
    if (q.stop.load(std::memory_order_relaxed)) return;
    int k = q.next.fetch_add(1, std::memory_order_relaxed);
    if (k >= kColumns) return;
    ComputeColumn(*q.pic, q.method, kFirstColumn + k, q.counts[k]);
    q.ready[k].store(true, std::memory_order_release);
    q.ready[k].notify_one();
  }
}

int WorkerCount(int workers) {
  if (workers >= 1) return workers;
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int(n);
}

}  // namespace

long ComputeColumn(const Picture& pic, Method method, int column, int16_t counts[kRows]) {
  if (method == Method::kFast) return FastColumn(pic, column, counts).fallbackPixels;
  ReferenceColumn(pic, column, counts);
  return 0;
}

DrawOutcome DrawPicture(const Picture& pic, Method method, int workers) {
  auto q = std::make_unique<ColumnQueue>();
  q->pic = &pic;
  q->method = method;
  std::vector<std::thread> pool;
  for (int i = WorkerCount(workers); i > 0; --i) pool.emplace_back(Work, std::ref(*q));

  DrawOutcome out;
  for (int k = 0; k < kColumns; ++k) {
    if (PollKey() == kEsc) {
      out.stoppedByEsc = true;
      break;
    }
    q->ready[k].wait(false, std::memory_order_acquire);
    const int16_t col = int16_t(kFirstColumn + k);
    for (int r = 0; r < kRows; ++r) {
      const int16_t row = int16_t(kTopRow + r);
      DrawLine(col, row, int16_t(col + 1), int16_t(row + 1), pic.ColorTable[q->counts[k][r]]);
    }
    out.columnsDrawn = k + 1;
  }
  // A worker finishes the column in hand (at most a few milliseconds) and takes no other.
  q->stop.store(true, std::memory_order_relaxed);
  for (std::thread& t : pool) t.join();
  return out;
}

}  // namespace engine
