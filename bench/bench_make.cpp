// engine_bench_make: the whole MAKE as the shell runs it. For each view the shell's
// own WriteParameterFile writes Fractal.dat, and the shell's own RunProgram starts
// the engine program on this process's shared screen and waits for its exit; the
// time from the start to the exit is the figure. Beside it, in the same run, the
// plain long double reference loop computes the same picture on one thread, and the
// engine's pixels are held to it. The same again with this process (the shell) and
// the engine pinned together to one processor.
//
// Then where the start-up goes: an empty C++ program of the same build, the engine
// ending at once for want of its parameter file (exec to main), the engine stopped
// by an Esc before its first column (its whole start and end), idle threads started
// and joined one by one, the engine's column loop with nothing to compute (its
// threads as it starts them), and a whole picture written into the shared screen
// point by point and a column at a time.
//
//   build/bin/engine_bench_make                   every view, 11 runs each
//   build/bin/engine_bench_make --runs=31 inside  chosen views, more runs
//   build/bin/engine_bench_make --before=DIR      also the engines built in DIR
//                                                 (say, of an earlier commit)
//   build/bin/engine_bench_make --cpu=7 deep      one-processor runs on processor 7
//   build/bin/engine_bench_make --cpus=1,2,4,8,15 the MAKE allowed the 1, 2, ... idlest
//                                                 processors (as taskset would), alone
//                                                 or with --before, run by run
//
// Exit code 1 when a run failed or an engine's pixels differ from the reference's
// ("differ" shows -1 or the most pixels any run got wrong).
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/views.h"
#include "engine/draw_picture.h"
#include "engine/fast_column.h"
#include "engine/parameter_file.h"
#include "engine/picture.h"
#include "engine/video.h"
#include "machine/adapter.h"
#include "machine/keyboard.h"
#include "machine/processors.h"
#include "machine/run_program.h"
#include "shell/launch/parameter_file.h"
#include "shell/state.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::kViews;
using bench::View;

const char* const kPrograms[] = {"M-BANDED", "M-CYCLIC", "J-BANDED", "J-CYCLIC"};
constexpr const char* kEmptyProgram = "EMPTY";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void SetView(const View& v) {
  shell::ShellState.XStart = v.xStart;
  shell::ShellState.XStop = v.xStop;
  shell::ShellState.YStart = v.yStart;
  shell::ShellState.YStop = v.yStop;
  shell::ShellState.Detail = int16_t(v.detail);
  shell::ShellState.XPivot = v.xPivot;
  shell::ShellState.YPivot = v.yPivot;
}

// The picture area before a run: colour 15, which no engine draws, so that a
// column left undrawn shows as differing.
void ClearPicture() {
  auto& page = machine::TheAdapter().pages[0];
  for (int r = handover::kPictureTop; r <= handover::kPictureBottom; ++r)
    std::memset(&page[r][handover::kPictureLeft], 15, handover::kPictureWidth);
}

// Set by a run that failed or pixels that differ from the reference's: exit code 1.
bool g_failed = false;

// One run of the program, timed from its start to its exit; negative when it did
// not end with exit code `expected`.
double TimedRun(const std::string& program, int expected) {
  const Clock::time_point start = Clock::now();
  machine::dos::RunResult r = machine::dos::RunProgram(program + ".EXE");
  const double ms = Ms(Clock::now() - start);
  if (r.started && !r.signaled && r.exitCode == expected) return ms;
  std::fprintf(stderr, "%s.EXE did not end with exit code %d\n", program.c_str(), expected);
  g_failed = true;
  return -1;
}

// The reference's colours for the picture the parameter file in the current folder
// describes, read as the engine reads it; and the time the loop took.
struct Reference {
  std::vector<uint8_t> colours;  // column by column, kRows each
  double ms = 0;
};

Reference ReferencePicture(const View& v) {
  const engine::SetKind set = bench::SetOf(v);
  const engine::Colouring colouring = bench::ColouringOf(v);
  engine::Parameters p;
  if (!engine::ReadParameterFile(set, p).ok) {
    std::fprintf(stderr, "cannot read back Fractal.dat\n");
    std::exit(1);
  }
  const engine::Picture pic = engine::PreparePicture(set, colouring, p);
  Reference ref;
  ref.colours.resize(size_t(engine::kColumns) * engine::kRows);
  int16_t counts[engine::kRows];
  const Clock::time_point start = Clock::now();
  for (int k = 0; k < engine::kColumns; ++k) {
    engine::ReferenceColumn(pic, engine::kFirstColumn + k, counts);
    for (int r = 0; r < engine::kRows; ++r)
      ref.colours[size_t(k) * engine::kRows + size_t(r)] = uint8_t(pic.ColorTable[counts[r]]);
  }
  ref.ms = Ms(Clock::now() - start);
  return ref;
}

long DifferingPixels(const Reference& ref) {
  const auto& page = machine::TheAdapter().pages[0];
  long differ = 0;
  for (int k = 0; k < engine::kColumns; ++k)
    for (int r = 0; r < engine::kRows; ++r)
      differ += page[engine::kTopRow + r][engine::kFirstColumn + k] !=
                ref.colours[size_t(k) * engine::kRows + size_t(r)];
  return differ;
}

// Pins this process, and so the engines it starts, to the allowed processor that
// was idlest over a short look (the machine may be shared); Unpin puts the whole
// mask back.
cpu_set_t g_allowed;

std::vector<long long> IdleTimes() {
  std::vector<long long> idle(CPU_SETSIZE, -1);
  std::ifstream in("/proc/stat");
  for (std::string line; std::getline(in, line);) {
    int cpu = -1;
    long long user, nice, system, idleTicks;
    if (std::sscanf(line.c_str(), "cpu%d %lld %lld %lld %lld", &cpu, &user, &nice, &system, &idleTicks) == 5 &&
        cpu >= 0 && cpu < CPU_SETSIZE)
      idle[size_t(cpu)] = idleTicks;
  }
  return idle;
}

// Every thread of this process to the processors of `set`: the shell starts its
// engines from a thread of its own, whose mask the engine inherits.
void SetAffinity(const cpu_set_t& set) {
  for (const auto& task : fs::directory_iterator("/proc/self/task"))
    sched_setaffinity(pid_t(std::stol(task.path().filename().string())), sizeof set, &set);
}

// --cpu=N: the processor to pin to, in place of the idlest. On a virtual machine the
// processors that look idle may still differ in speed (the host's other work does
// not show as idle or steal time here), so measure the kernel there too.
int g_cpu = -1;

// The `n` allowed processors that were idlest over a short look.
cpu_set_t IdlestProcessors(int n) {
  const std::vector<long long> before = IdleTimes();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<long long> after = IdleTimes();
  std::vector<std::pair<long long, int>> idle;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &g_allowed)) idle.push_back({before[size_t(c)] < 0 ? 0 : after[size_t(c)] - before[size_t(c)], c});
  std::stable_sort(idle.begin(), idle.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  cpu_set_t set;
  CPU_ZERO(&set);
  for (size_t i = 0; i < idle.size() && int(i) < n; ++i) CPU_SET(idle[i].second, &set);
  return set;
}

void PinToOne() {
  cpu_set_t one;
  CPU_ZERO(&one);
  if (g_cpu >= 0) {
    CPU_SET(g_cpu, &one);
    SetAffinity(one);
    return;
  }
  SetAffinity(IdlestProcessors(1));
}
void Unpin() { SetAffinity(g_allowed); }

// MAKEs of one view with the engines of the current folder: the median time from
// start to exit, and the most pixels any run got wrong (-1: a run failed).
struct Makes {
  double ms = 0;
  long differ = 0;
};
Makes RunMakes(const View& v, const Reference& ref, int runs) {
  std::vector<double> times;
  Makes m;
  for (int i = 0; i < runs; ++i) {
    ClearPicture();
    double ms = TimedRun(v.program, 0);
    if (ms < 0) {
      m.differ = -1;
      return m;
    }
    times.push_back(ms);
    m.differ = std::max(m.differ, DifferingPixels(ref));
  }
  m.ms = Median(times);
  return m;
}

// The start-up figures of the engines in the current folder.
struct StartUp {
  double noFile = 0;  // exec to main: no parameter file, exit code 1 at once
  double esc = 0;     // Esc before the first column: the whole start and end
};
StartUp MeasureStartUp(int runs) {
  std::vector<double> noFile, esc;
  const View& whole = *std::find_if(std::begin(kViews), std::end(kViews),
                                    [](const View& v) { return std::string(v.name) == "whole"; });
  // The engine's report of the missing file is not news here.
  const int errors = dup(2), null = open("/dev/null", O_WRONLY);
  for (int i = 0; i < runs; ++i) {
    fs::remove(handover::kParameterFileName);
    dup2(null, 2);
    noFile.push_back(TimedRun(whole.program, 1));
    dup2(errors, 2);
    SetView(whole);
    shell::WriteParameterFile();
    machine::keyboard::PushKey(27);
    esc.push_back(TimedRun(whole.program, 0));
  }
  close(null);
  close(errors);
  return StartUp{Median(noFile), Median(esc)};
}

double MeasureEmpty(int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(TimedRun(kEmptyProgram, 0));
  return Median(t);
}

// Threads as the engine starts them: one fewer than the processors, each started
// and joined with nothing to do.
double MeasureThreadStart(int runs) {
  const int threads = machine::ProcessorsForThisProcess() - 1;
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> pool;
    for (int j = 0; j < threads; ++j) pool.emplace_back([] {});
    for (std::thread& th : pool) th.join();
    t.push_back(Ms(Clock::now() - start));
  }
  return Median(t);
}

// The engine's own column loop on a picture with nothing to compute (detail 0):
// what its threads cost it, started as it starts them, on `threads` threads.
double MeasureEmptyPicture(int runs, int threads) {
  engine::Parameters p;
  p.XStart = -2, p.XStop = 0.5f, p.YStart = -1.25f, p.YStop = 1.25f, p.Detail = 0;
  const engine::Picture pic = engine::PreparePicture(engine::SetKind::kMandelbrot, engine::Colouring::kBanded, p);
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    engine::DrawPicture(pic, engine::Method::kFast, threads);
    t.push_back(Ms(Clock::now() - start));
  }
  return Median(t);
}

// A whole picture written into the shared screen: 291 one-pixel DrawLine calls a
// column, as the engines drew before, or one PutPictureColumn a column.
void MeasureDrawing(int runs, double& byDots, double& byColumns) {
  int16_t colours[engine::kRows];
  for (int r = 0; r < engine::kRows; ++r) colours[r] = int16_t(r % 12);
  std::vector<double> dots, columns;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point start = Clock::now();
    for (int16_t col = engine::kFirstColumn; col <= engine::kLastColumn; ++col)
      for (int r = 0; r < engine::kRows; ++r) {
        const int16_t row = int16_t(engine::kTopRow + r);
        engine::DrawLine(col, row, int16_t(col + 1), int16_t(row + 1), colours[r]);
      }
    dots.push_back(Ms(Clock::now() - start));
    start = Clock::now();
    for (int16_t col = engine::kFirstColumn; col <= engine::kLastColumn; ++col) engine::PutPictureColumn(col, colours);
    columns.push_back(Ms(Clock::now() - start));
  }
  byDots = Median(dots);
  byColumns = Median(columns);
}

std::string ProcessorName() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) == 0) {
      size_t colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "unknown processor";
}

// A folder holding copies of the engine programs (and the empty program) from
// `from`, as the shell's working folder holds them.
void FillFolder(const fs::path& folder, const fs::path& from, bool withEmpty) {
  fs::create_directories(folder);
  for (const char* p : kPrograms)
    fs::copy_file(from / (std::string(p) + ".EXE"), folder / (std::string(p) + ".EXE"),
                  fs::copy_options::overwrite_existing);
  if (withEmpty)
    fs::copy_file(from / "engine_bench_empty", folder / (std::string(kEmptyProgram) + ".EXE"),
                  fs::copy_options::overwrite_existing);
}

// --cpus: for each view, the MAKE allowed each count of processors in turn (the
// shell and the engine both, as taskset gives them), the counts interleaved run by
// run so that the machine's other work weighs on each alike. With --before, the
// earlier engines run beside each of this build's, on the same processors, before
// or after it in turn.
bool Sweep(const std::vector<int>& counts, const std::vector<std::string>& chosen, int runs, const fs::path& folder,
           const fs::path& earlier) {
  const bool both = !earlier.empty();
  std::vector<fs::path> folders{folder};
  if (both) folders.push_back(earlier);
  std::printf("%-16s", "view");
  for (int n : counts) {
    std::printf(" %6d cpu", n);
    if (both) std::printf(" %9s", "before");
  }
  if (both) {
    for (int n : counts) std::printf(" %9s", ("before/" + std::to_string(n)).c_str());
  } else {
    for (size_t i = 1; i < counts.size(); ++i)
      std::printf(" %9s", (std::to_string(counts[0]) + "/" + std::to_string(counts[i])).c_str());
  }
  std::printf(" %7s\n", "differ");
  for (const View& v : kViews) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), v.name) == chosen.end()) continue;
    SetView(v);
    for (const fs::path& f : folders) {
      fs::current_path(f);
      shell::WriteParameterFile();
    }
    const Reference ref = ReferencePicture(v);
    std::vector<cpu_set_t> sets;
    for (int n : counts) sets.push_back(IdlestProcessors(n));
    // times[c * folders + f]: count c, folder f
    std::vector<std::vector<double>> times(counts.size() * folders.size());
    long differ = 0;
    for (int i = 0; i < runs && differ >= 0; ++i) {
      for (size_t c = 0; c < counts.size() && differ >= 0; ++c) {
        SetAffinity(sets[c]);
        // Which goes first alternates: the second of a pair found the machine warmer.
        for (size_t j = 0; j < folders.size(); ++j) {
          const size_t f = (i + c) % 2 ? folders.size() - 1 - j : j;
          fs::current_path(folders[f]);
          ClearPicture();
          const double ms = TimedRun(v.program, 0);
          if (ms < 0) {
            differ = -1;
            break;
          }
          times[c * folders.size() + f].push_back(ms);
          differ = std::max(differ, DifferingPixels(ref));
        }
      }
    }
    Unpin();
    std::printf("%-16s", v.name);
    for (const auto& t : times) std::printf(" %7.2f ms", Median(t));
    if (both) {
      for (size_t c = 0; c < counts.size(); ++c)
        std::printf(" %8.2fx", Median(times[2 * c + 1]) / Median(times[2 * c]));
    } else {
      for (size_t c = 1; c < counts.size(); ++c) std::printf(" %8.2fx", Median(times[0]) / Median(times[c]));
    }
    std::printf(" %7ld\n", differ);
    std::fflush(stdout);
    if (differ != 0) g_failed = true;
  }
  return !g_failed;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 11;
  std::string before;
  std::vector<std::string> chosen;
  std::vector<int> sweep;  // --cpus=1,2,4: MAKE allowed that many processors
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--runs=", 0) == 0) {
      runs = std::max(1, std::atoi(arg.c_str() + 7));
    } else if (arg.rfind("--cpu=", 0) == 0) {
      g_cpu = std::atoi(arg.c_str() + 6);
    } else if (arg.rfind("--cpus=", 0) == 0) {
      for (const char* p = arg.c_str() + 7; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p) break;
        if (n > 0) sweep.push_back(int(n));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (arg.rfind("--before=", 0) == 0) {
      before = arg.substr(9);
    } else {
      chosen.push_back(arg);
    }
  }
  CPU_ZERO(&g_allowed);
  sched_getaffinity(0, sizeof g_allowed, &g_allowed);

  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  std::string pattern = (fs::temp_directory_path() / "qv-bench-make-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("engine_bench_make: no temporary folder");
    return 1;
  }
  const fs::path root = pattern;
  const fs::path now = root / "now", earlier = root / "before";
  FillFolder(now, bin, true);
  if (!before.empty()) FillFolder(earlier, fs::absolute(before), false);
  machine::TheAdapter();  // the shell's screen, inherited by every engine run
  // The shell's wait for its engine, headless: an empty script, no window.
  const fs::path script = root / "script.txt";
  std::ofstream(script).close();
  setenv("QUORVELIXAN_SCRIPT", script.c_str(), 1);

  const int processors = machine::ProcessorsForThisProcess();
  std::printf("%s; fast path on %s; %d processors for this process\n", ProcessorName().c_str(),
              engine::FastPathTarget(), processors);
  if (!sweep.empty()) {
    std::printf("MAKE: engine start to exit, median of %d, allowed n processors; n/m: the one over the other\n\n",
                runs);
    const bool ok = Sweep(sweep, chosen, runs, now, before.empty() ? fs::path() : earlier);
    fs::current_path(bin);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return ok ? 0 : 1;
  }
  std::printf(
      "MAKE: engine start to exit, median of %d; ref: the plain long double loop on one thread;\n"
      "x: ref / MAKE, same run; 1cpu: shell and engine pinned to one processor\n\n",
      runs);
  std::printf("%-16s %9s %8s %8s %8s %8s %8s", "view", "ref ms", "write ms", "MAKE ms", "x", "1cpu ms", "1cpu x");
  if (!before.empty()) std::printf(" %9s %8s %9s", "before ms", "x", "1cpu x");
  std::printf(" %7s\n", "differ");

  const int refRuns = std::max(1, std::min(runs, 3));
  for (const View& v : kViews) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), v.name) == chosen.end()) continue;
    fs::current_path(now);
    SetView(v);
    std::vector<double> writes;
    for (int i = 0; i < runs; ++i) {
      const Clock::time_point start = Clock::now();
      if (!shell::WriteParameterFile()) {
        std::fprintf(stderr, "Fractal.dat not written\n");
        return 1;
      }
      writes.push_back(Ms(Clock::now() - start));
    }
    Reference ref = ReferencePicture(v);
    std::vector<double> refTimes{ref.ms};
    for (int i = 1; i < refRuns; ++i) refTimes.push_back(ReferencePicture(v).ms);
    const double refMs = Median(refTimes);

    const Makes all = RunMakes(v, ref, runs);
    PinToOne();
    const Makes one = RunMakes(v, ref, runs);
    Unpin();
    long differ = std::max(all.differ, one.differ);
    if (all.differ < 0 || one.differ < 0) differ = -1;
    std::printf("%-16s %9.1f %8.2f %8.2f %8.1f %8.2f %8.1f", v.name, refMs, Median(writes), all.ms, refMs / all.ms,
                one.ms, refMs / one.ms);
    if (!before.empty()) {
      fs::current_path(earlier);
      SetView(v);
      shell::WriteParameterFile();
      const Makes old = RunMakes(v, ref, runs);
      PinToOne();
      const Makes oldOne = RunMakes(v, ref, runs);
      Unpin();
      std::printf(" %9.2f %8.1f %9.1f", old.ms, refMs / old.ms, refMs / oldOne.ms);
      differ = std::max({differ, old.differ, oldOne.differ});
      if (old.differ < 0 || oldOne.differ < 0) differ = -1;
    }
    std::printf(" %7ld\n", differ);
    if (differ != 0) g_failed = true;
    std::fflush(stdout);
  }

  std::printf("\nwhere the start-up goes (medians of %d)\n", runs);
  fs::current_path(now);
  const double empty = MeasureEmpty(runs);
  const StartUp s = MeasureStartUp(runs);
  std::printf("  an empty C++ program of this build, start to exit       %7.2f ms\n", empty);
  std::printf("  engine without a parameter file (exec to main, exit)    %7.2f ms\n", s.noFile);
  std::printf("  engine stopped by Esc before its first column           %7.2f ms\n", s.esc);
  if (!before.empty()) {
    fs::current_path(earlier);
    const StartUp b = MeasureStartUp(runs);
    std::printf("  the same, engines of %s:\n", before.c_str());
    std::printf("    without a parameter file                              %7.2f ms\n", b.noFile);
    std::printf("    stopped by Esc before the first column                %7.2f ms\n", b.esc);
  }
  std::printf("  %2d idle threads started and joined                       %7.2f ms\n", processors - 1,
              MeasureThreadStart(runs));
  std::printf("  the engine's column loop, nothing to compute, %2d threads %7.2f ms\n", processors,
              MeasureEmptyPicture(runs, processors));
  std::printf("  the same on one thread                                  %7.2f ms\n", MeasureEmptyPicture(runs, 1));
  double byDots = 0, byColumns = 0;
  MeasureDrawing(runs, byDots, byColumns);
  std::printf("  a whole picture into the shared screen, point by point  %7.2f ms\n", byDots);
  std::printf("  the same, a column at a time                            %7.2f ms\n", byColumns);

  fs::current_path(bin);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return g_failed ? 1 : 0;
}
