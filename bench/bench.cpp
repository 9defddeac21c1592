// engine_bench: the speed of the reference loop and the fast path on fixed
// views, one thread and all threads, in one process so that the ratios compare like
// with like on a shared machine. Nothing is drawn and the threads are started once:
// this measures the computation (a whole MAKE is measured elsewhere).
//
//   build/bin/engine_bench                 all views
//   build/bin/engine_bench --benchmark_filter=inside
//   build/bin/engine_bench --threads=8      fewer threads for the "all threads" runs
//   build/bin/engine_bench --target=AVX2    the fast path on another instruction set
//   build/bin/engine_bench --views          the views (bench/views.h), a line each
//   build/bin/engine_bench --benchmark_filter='(deep|dust)/(fast1|bare)'   kernel against bare step
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/draw_picture.h"
#include "engine/fast_column.h"
#include "engine/picture.h"
#include "bench/views.h"
#include "machine/processors.h"

namespace {

using engine::kColumns;
using engine::kRows;

using bench::kViews;
using bench::View;

struct Result {
  int16_t counts[kColumns][kRows];
  long fallbacks = 0;      // pixels with a step taken in long double
  long extendedSteps = 0;  // such steps
  long cycles = 0;         // pixels ended by finding their orbit repeat
};

// Workers started once and kept waiting, so that the "all threads" figures measure
// the computation rather than thread starts (a MAKE pays those; this measures the kernel).
class Pool {
 public:
  explicit Pool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Serve(); });
  }
  ~Pool() {
    quit_ = true;
    generation_.fetch_add(1);
    generation_.notify_all();
    for (auto& t : workers_) t.join();
  }
  int Threads() const { return int(workers_.size()) + 1; }
  // Runs job on every thread of the pool, this one included, and waits for all.
  template <typename Job>
  void Run(Job& job) {
    job_ = [&job] { job(); };
    busy_ = int(workers_.size());
    generation_.fetch_add(1);
    generation_.notify_all();
    job();
    for (int b; (b = busy_.load()) != 0;) busy_.wait(b);
  }

 private:
  void Serve() {
    for (unsigned seen = 0;;) {
      generation_.wait(seen);
      seen = generation_.load();
      if (quit_) return;
      job_();
      if (busy_.fetch_sub(1) == 1) busy_.notify_one();
    }
  }
  std::vector<std::thread> workers_;
  std::function<void()> job_;
  std::atomic<unsigned> generation_{0};
  std::atomic<int> busy_{0};
  std::atomic<bool> quit_{false};
};

Pool& PoolOf(int threads) {
  static std::map<int, std::unique_ptr<Pool>> pools;
  auto& pool = pools[threads];
  if (!pool) pool = std::make_unique<Pool>(threads);
  return *pool;
}

// All columns, by the pool's threads taking the next columns in turn, as the engines do.
void Compute(const engine::Picture& pic, engine::Method method, Pool& pool, Result& out) {
  std::atomic<int> next{0};
  std::atomic<long> fallbacks{0}, steps{0}, cycles{0};
  auto work = [&] {
    engine::FastStats mine;
    for (int k = 0, taken; (taken = engine::TakeColumns(next, pool.Threads(), k)) > 0;) {
      if (method == engine::Method::kFast) {
        engine::FastStats s = engine::FastColumns(pic, engine::kFirstColumn + k, taken, out.counts[k]);
        mine.fallbackPixels += s.fallbackPixels;
        mine.extendedSteps += s.extendedSteps;
        mine.cyclePixels += s.cyclePixels;
      } else {
        for (int i = k; i < k + taken; ++i) engine::ReferenceColumn(pic, engine::kFirstColumn + i, out.counts[i]);
      }
    }
    fallbacks += mine.fallbackPixels;
    steps += mine.extendedSteps;
    cycles += mine.cyclePixels;
  };
  pool.Run(work);
  out.fallbacks = fallbacks;
  out.extendedSteps = steps;
  out.cycles = cycles;
}

// Loop passes made: a pixel that failed test n made n tests, one that never failed L.
double Iterations(const engine::Picture& pic, const Result& r) {
  double sum = 0;
  for (auto& col : r.counts)
    for (int16_t n : col) sum += std::max(0, std::min<int>(n, pic.L));
  return sum;
}

// --threads=N sets the count for the "all threads" runs (default: one per processor).
int g_allThreads = 0;
int AllThreads() { return g_allThreads > 0 ? g_allThreads : machine::ProcessorsForThisProcess(); }

struct Summary {
  double seconds = 0;
  double iterations = 0;
  long fallbacks = 0;
  long extendedSteps = 0;
  long cycles = 0;
  long neverEscape = 0;  // pixels with the count D
  int threads = 1;
};
std::map<std::string, Summary> g_summary;  // by "view/method"

void Run(benchmark::State& state, const View& view, engine::Method method, int threads, const char* label) {
  const engine::Picture pic = bench::PictureOf(view);
  static Result result;
  Pool& pool = PoolOf(threads);
  for (auto _ : state) Compute(pic, method, pool, result);
  const double its = Iterations(pic, result);
  state.counters["iter/s/core"] = benchmark::Counter(its / threads, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["fallback_px"] = double(result.fallbacks);
  state.counters["threads"] = threads;
  Summary& s = g_summary[std::string(view.name) + "/" + label];
  s.iterations = its;
  s.fallbacks = result.fallbacks;
  s.extendedSteps = result.extendedSteps;
  s.cycles = result.cycles;
  s.neverEscape = 0;
  for (auto& col : result.counts) s.neverEscape += std::count(col, col + kRows, int16_t(pic.D));
  s.threads = threads;
}

// The bare common step (engine::FastBareSteps) over as many lane steps as the
// picture's loop passes, on one thread: what the kernel's step costs without its
// bookkeeping (refill, cycle finding, dead lanes, the rare checks).
void RunBare(benchmark::State& state, const View& view) {
  const engine::Picture pic = bench::PictureOf(view);
  static Result result;
  Compute(pic, engine::Method::kFast, PoolOf(1), result);
  const double its = Iterations(pic, result);
  size_t lanes = 0;
  for (auto _ : state) lanes = engine::FastBareSteps(pic, long(its));
  if (lanes == 0) state.SkipWithError("no bare step one lane at a time");
  Summary& s = g_summary[std::string(view.name) + "/bare"];
  s.iterations = its;
}

// Records each run's time per pass for the summary.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      std::string name = r.benchmark_name();
      auto cut = name.find("/real_time");
      if (cut != std::string::npos) name.resize(cut);
      g_summary[name].seconds = r.real_accumulated_time / double(r.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The kernel on one thread beside the bare step over the same lane steps.
void PrintBare() {
  std::printf("\nthe bare step on %s: the kernel's common step alone, over the picture's loop passes\n",
              engine::FastPathTarget());
  std::printf("%-15s %12s %9s %9s %10s\n", "view", "lane steps", "fast1 ms", "bare ms", "fast1/bare");
  for (const View& v : kViews) {
    const Summary& f1 = g_summary[std::string(v.name) + "/fast1"];
    const Summary& bare = g_summary[std::string(v.name) + "/bare"];
    if (f1.seconds <= 0 || bare.seconds <= 0) continue;
    std::printf("%-15s %12.4g %9.2f %9.2f %10.2f\n", v.name, bare.iterations, f1.seconds * 1e3, bare.seconds * 1e3,
                f1.seconds / bare.seconds);
  }
}

void PrintSummary() {
  PrintBare();
  const int cores = AllThreads();
  std::printf("\nfast path on %s; 'all threads' = %d threads (%d processors for this process)\n",
              engine::FastPathTarget(), cores, machine::ProcessorsForThisProcess());
  std::printf("%-15s %9s %9s %9s %9s %9s %6s %10s %10s %10s %15s %13s %7s\n", "view", "ref ms", "fast1 ms", "fastN ms",
              "fast1/ref", "fastN/ref", "N/1", "ref it/s", "fast1 it/s", "fastN it/s", "fallback", "cycles/inside",
              "differ");
  std::printf("%-15s %9s %9s %9s %9s %9s %6s %10s %10s %10s %15s %13s %7s\n", "", "", "", "", "", "", "", "per core",
              "per core", "per core", "px/steps", "px", "px");
  for (const View& v : kViews) {
    const Summary& ref = g_summary[std::string(v.name) + "/reference"];
    const Summary& f1 = g_summary[std::string(v.name) + "/fast1"];
    const Summary& fn = g_summary[std::string(v.name) + "/fastN"];
    if (ref.seconds <= 0 || f1.seconds <= 0 || fn.seconds <= 0) continue;
    // The two methods must agree on every pixel; the differential test holds them
    // to it, and this shows it for the measured views too.
    const engine::Picture pic = bench::PictureOf(v);
    static Result a, b;
    Compute(pic, engine::Method::kReference, PoolOf(cores), a);
    Compute(pic, engine::Method::kFast, PoolOf(cores), b);
    long differ = 0;
    for (int k = 0; k < kColumns; ++k)
      for (int r = 0; r < kRows; ++r) differ += a.counts[k][r] != b.counts[k][r];
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "%ld/%ld", f1.fallbacks, f1.extendedSteps);
    char cycles[32];
    std::snprintf(cycles, sizeof cycles, "%ld/%ld", f1.cycles, f1.neverEscape);
    std::printf("%-15s %9.1f %9.2f %9.2f %9.1f %9.1f %6.2f %10.3g %10.3g %10.3g %15s %13s %7ld\n", v.name,
                ref.seconds * 1e3, f1.seconds * 1e3, fn.seconds * 1e3, ref.seconds / f1.seconds,
                ref.seconds / fn.seconds, f1.seconds / fn.seconds, ref.iterations / ref.seconds,
                f1.iterations / f1.seconds, fn.iterations / fn.seconds / fn.threads, fallback, cycles, differ);
  }
}

// The views as the page's benchmark reads them: a line each, fields split by tabs.
void PrintViews() {
  for (const View& v : kViews)
    std::printf("%s\t%s\t%.17g\t%.17g\t%.17g\t%.17g\t%d\t%.17g\t%.17g\n", v.name, v.program, v.xStart, v.xStop,
                v.yStart, v.yStop, v.detail, v.xPivot, v.yPivot);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--views") {
    PrintViews();
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--threads=", 0) == 0 || arg.rfind("--target=", 0) == 0) {
      if (arg[2] == 't' && arg[3] == 'h') {
        g_allThreads = std::atoi(argv[i] + 10);
      } else {
        for (int64_t t : engine::FastPathTargets())
          if (arg.substr(9) == engine::FastPathTargetName(t)) engine::UseFastPathTarget(t);
      }
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc, --i;
    }
  }
  for (const View& v : kViews) {
    const std::string name = v.name;
    benchmark::RegisterBenchmark((name + "/reference").c_str(),
                                 [&v](benchmark::State& s) { Run(s, v, engine::Method::kReference, 1, "reference"); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "/fast1").c_str(),
                                 [&v](benchmark::State& s) { Run(s, v, engine::Method::kFast, 1, "fast1"); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "/bare").c_str(), [&v](benchmark::State& s) { RunBare(s, v); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "/fastN").c_str(),
                                 [&v](benchmark::State& s) { Run(s, v, engine::Method::kFast, AllThreads(), "fastN"); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
