// The four engine programs, run as child processes on this test's shared screen: the
// picture they leave in the picture area, their handling of Esc, and their failures.
// Expected colours come from the rules: counts worked out by hand and their colours
// from the tables, or counts computed pixel by pixel in engine_support.h and mapped
// through the engine's colour table, which the hand-worked cases hold to the tables.
#ifndef _WIN32
#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "engine/picture.h"
#include "engine_support.h"
#include "machine/adapter.h"
#include "machine/keyboard.h"
#include "tests/harness.h"

namespace {

using enginetest::View;

constexpr int kLeft = 240, kRight = 630, kTop = 35, kBottom = 325;

// What the picture area holds before a run: colours 12 to 15, which no engine draws.
uint8_t Pattern(int page, int x, int y) { return uint8_t(12 + (x + 3 * y + page) % 4); }

bool InPicture(int x, int y) { return x >= kLeft && x <= kRight && y >= kTop && y <= kBottom; }

struct Outcome {
  int exitCode = -1;
  std::string errors;  // what the engine wrote (to standard error)
};

class EngineProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Adapter& a = machine::TheAdapter();  // also tells children where the screen is
    for (int p = 0; p < machine::kPageCount; ++p)
      for (int y = 0; y < machine::kScreenHeight_px; ++y)
        for (int x = 0; x < machine::kScreenWidth_px; ++x) a.pages[p][y][x] = Pattern(p, x, y);
    for (int i = 0; i < machine::kPaletteRegisters; ++i) a.palette[i] = uint8_t(63 - i);
    a.keys.head.store(a.keys.tail.load());
  }

  void WriteParameters(const View& v, int lines = 7, const char* name = "Fractal.dat") {
    dir_.Write(name, enginetest::ParameterText(v, lines));
  }

  // Runs the program with the test directory as its current directory; inChild runs
  // in the child just before the program starts. The harness keeps this test's
  // screen from the programs it runs; an engine is given it here. A program started
  // with inChild runs from a copy in the test directory: the child may become a user
  // of its own, who cannot always reach the build folder (under /root, say).
  Outcome Start(const std::string& program, bool shareScreen = true, const std::function<void()>& inChild = {}) {
    std::map<std::string, std::string> env;
    if (shareScreen) env[machine::kScreenVariable] = std::getenv(machine::kScreenVariable);
    std::filesystem::path exe = qvtest::BinDir() / (program + ".EXE");
    if (inChild) {
      const std::filesystem::path copy = dir_.path / (program + ".EXE");
      std::filesystem::copy_file(exe, copy, std::filesystem::copy_options::overwrite_existing);
      std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
      exe = copy;
    }
    qvtest::RunResult r = qvtest::RunProgram(exe, {}, dir_.path, env, inChild);
    EXPECT_LT(r.exitCode, 128) << program << " ended by a signal";
    return Outcome{r.exitCode, r.output};
  }

  static uint8_t At(int x, int y) { return machine::TheAdapter().pages[0][y][x]; }

  // Whether the whole picture area still shows the pattern.
  static bool PictureUntouched() {
    for (int y = kTop; y <= kBottom; ++y)
      for (int x = kLeft; x <= kRight; ++x)
        if (At(x, y) != Pattern(0, x, y)) return false;
    return true;
  }

  // Everything outside the picture area of page 0, page 1 and the palette as before.
  static void ExpectNothingElseChanged() {
    const machine::Adapter& a = machine::TheAdapter();
    for (int p = 0; p < machine::kPageCount; ++p)
      for (int y = 0; y < machine::kScreenHeight_px; ++y)
        for (int x = 0; x < machine::kScreenWidth_px; ++x)
          if (p == 1 || !InPicture(x, y)) {
            ASSERT_EQ(a.pages[p][y][x], Pattern(p, x, y)) << p << " " << x << " " << y;
          }
    for (int i = 0; i < machine::kPaletteRegisters; ++i) EXPECT_EQ(a.palette[i], 63 - i);
  }

  // Four keys (one of them extended, two bytes) are read and dropped by the polls
  // before columns 240 to 243; the fifth poll reads Esc: exactly four columns drawn.
  // The key after the Esc is never read.
  void ExpectFourColumnsThenEsc(const std::function<void()>& inChild);

  qvtest::WorkDir dir_;
};

// The engine's colour table for an engine program's name and a detail.
engine::Picture TableOf(const char* program, int detail) {
  engine::Parameters p;
  p.Detail = int16_t(detail);
  return engine::PreparePicture(program[0] == 'J' ? engine::SetKind::kJulia : engine::SetKind::kMandelbrot,
                                program[2] == 'B' ? engine::Colouring::kBanded : engine::Colouring::kCyclic, p);
}

TEST_F(EngineProgram, ColoursOfChosenCounts) {
  // Each case fills the whole picture with one point (both edges equal): a real c
  // found to have exactly that count (Mandelbrot: c itself; Julia: start 0 with the
  // constant c), or a point that never escapes (count 0 here). The colours are
  // worked out by hand from the tables.
  struct Case {
    const char* engine;
    int detail;
    int count;  // 0: never escapes
    int colour;
  };
  const Case cases[] = {
      // Detail 48, banded: band width 4, colour 11 from count 44.
      {"M-BANDED", 48, 2, 0},
      {"M-BANDED", 48, 3, 0},
      {"M-BANDED", 48, 4, 1},
      {"M-BANDED", 48, 7, 1},
      {"M-BANDED", 48, 8, 2},
      {"M-BANDED", 48, 43, 10},
      {"M-BANDED", 48, 44, 11},
      {"M-BANDED", 48, 47, 11},
      {"M-BANDED", 48, 0, 11},
      {"J-BANDED", 48, 5, 1},
      {"J-BANDED", 48, 0, 11},
      // Detail 768: band width 69, colour 11 from 759.
      {"M-BANDED", 768, 68, 0},
      {"M-BANDED", 768, 69, 1},
      {"M-BANDED", 768, 758, 10},
      {"M-BANDED", 768, 759, 11},
      {"M-BANDED", 768, 0, 11},
      // 770, and 771 and 1000 capped to it: width 70, at most 769 updates.
      {"M-BANDED", 770, 69, 0},
      {"M-BANDED", 770, 700, 10},
      {"M-BANDED", 770, 769, 10},
      {"M-BANDED", 770, 0, 11},
      {"M-BANDED", 771, 769, 10},
      {"M-BANDED", 1000, 700, 10},
      {"M-BANDED", 1000, 769, 10},
      {"M-BANDED", 1000, 0, 11},
      // Cyclic: (n - 1) mod 12; a point that never escapes has n = D.
      {"M-CYCLIC", 48, 2, 1},
      {"M-CYCLIC", 48, 12, 11},
      {"M-CYCLIC", 48, 13, 0},
      {"M-CYCLIC", 48, 25, 0},
      {"M-CYCLIC", 48, 37, 0},
      {"M-CYCLIC", 48, 0, 11},
      {"J-CYCLIC", 48, 13, 0},
      {"J-CYCLIC", 48, 0, 11},
      {"M-CYCLIC", 770, 769, 0},
      {"M-CYCLIC", 770, 0, 1},
      {"M-CYCLIC", 771, 0, 1},
      {"M-CYCLIC", 1000, 0, 1},
      {"M-CYCLIC", 1000, 769, 0},
      // Details 1 to 10, banded: the width d / 11 taken exactly, never escaping is 11.
      {"M-BANDED", 5, 2, 4},
      {"M-BANDED", 5, 3, 6},
      {"M-BANDED", 5, 4, 8},
      {"M-BANDED", 5, 0, 11},
      {"J-BANDED", 5, 3, 6},
      {"M-BANDED", 1, 0, 11},
      {"M-BANDED", 11, 2, 2},
      {"M-BANDED", 11, 0, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + " detail " + std::to_string(c.detail) + " count " + std::to_string(c.count));
    SetUp();
    const bool julia = c.engine[0] == 'J';
    float point = 0;  // never escapes: c = 0
    if (c.count != 0) {
      point = enginetest::RealWithCount(julia, c.count, c.detail);
      ASSERT_NE(point, 0.0f) << "no real with that count";
    }
    View v;
    v.detail = c.detail;
    if (julia) {
      v.xPivot = point;
    } else {
      v.xStart = v.xStop = point;
    }
    WriteParameters(v);
    Outcome run = Start(c.engine);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (int y = kTop; y <= kBottom; ++y)
      for (int x = kLeft; x <= kRight; ++x) ASSERT_EQ(At(x, y), c.colour) << x << ", " << y;
    ExpectNothingElseChanged();
  }
}

TEST_F(EngineProgram, TheEscapeEdgeDiffersBetweenTheSets) {
  // c = -2: 0, -2, 2, 2, ... x2 + y2 is exactly 4 at every test; the Mandelbrot test
  // (at most 4) always passes: never escapes, colour 11.
  WriteParameters(View{-2, -2, 0, 0, 48});
  ASSERT_EQ(Start("M-BANDED").exitCode, 0);
  EXPECT_EQ(At(kLeft, kTop), 11);
  EXPECT_EQ(At(kRight, kBottom), 11);
  // A Julia start value (2, 0) or (0, 2): x2 + y2 exactly 4 fails the Julia test
  // (below 4) at once, n = 1, colour 0. With the constant -2 the orbit of 2 would stay
  // at 2 for ever if the test let 4 pass.
  for (View v : {View{2, 2, 0, 0, 48, -2, 0}, View{0, 0, 2, 2, 48, -2, 0}}) {
    SetUp();
    WriteParameters(v);
    ASSERT_EQ(Start("J-BANDED").exitCode, 0);
    EXPECT_EQ(At(kLeft, kTop), 0);
    EXPECT_EQ(At(kRight, kBottom), 0);
  }
}

TEST_F(EngineProgram, SquaresBeyondTheSingleRangeEscape) {
  // A square above the largest float is an infinity, which fails both tests; an
  // infinite view edge makes every x a NaN (infinity times 0, or minus infinity plus
  // infinity), which fails them too. Counts worked by hand, colours (n - 1) mod 12.
  struct Case {
    const char* what;
    const char* engine;
    View view;
    int colour;
  };
  const Case cases[] = {
      {"c = 1e30: z1 = c, x2 overflows at test 2", "M-CYCLIC", {1e30, 1e30, 0, 0, 48}, 1},
      {"start 1e30: x2 overflows at test 1", "J-CYCLIC", {1e30, 1e30, 0, 0, 48}, 0},
      {"start 0.5 with constant 2e19: zx = 2e19, x2 overflows at test 2", "J-CYCLIC", {0.5, 0.5, 0, 0, 48, 2e19, 0}, 1},
      {"edges beyond the single range read as infinities", "M-CYCLIC", {-1e39, 1e39, -1, 1, 48}, 1},
      {"the same for a Julia engine", "J-CYCLIC", {-1e39, 1e39, -1, 1, 48}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    WriteParameters(c.view);
    Outcome run = Start(c.engine);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (int y = kTop; y <= kBottom; ++y)
      for (int x = kLeft; x <= kRight; ++x) ASSERT_EQ(At(x, y), c.colour) << x << ", " << y;
  }
}

TEST_F(EngineProgram, DetailZeroOrLessGivesColourZeroEverywhere) {
  for (const char* engine : {"M-BANDED", "M-CYCLIC", "J-BANDED", "J-CYCLIC"}) {
    for (int detail : {0, -5, -32768}) {
      SCOPED_TRACE(std::string(engine) + " " + std::to_string(detail));
      SetUp();
      WriteParameters(View{-2, 0.5, -1.25, 1.25, detail, -0.4, 0.6});
      ASSERT_EQ(Start(engine).exitCode, 0);
      for (int y = kTop; y <= kBottom; ++y)
        for (int x = kLeft; x <= kRight; ++x) ASSERT_EQ(At(x, y), 0);
    }
  }
}

// Checks a grid of pixels against counts worked out here for the coordinates that
// the rule gives each column and row.
void ExpectPictureOf(const char* engine, const View& v, int step) {
  const bool julia = engine[0] == 'J';
  const engine::Picture table = TableOf(engine, v.detail);
  const float xs = float(v.xStart), xe = float(v.xStop), ys = float(v.yStart), ye = float(v.yStop);
  for (int col = kLeft; col <= kRight; col += step) {
    for (int row = kTop; row <= kBottom; row += step) {
      const float x = enginetest::ExpectedColumnX(xs, xe, col), y = enginetest::ExpectedRowY(ys, ye, row);
      const int n = enginetest::ExpectedCount(julia, x, y, float(v.xPivot), float(v.yPivot), v.detail);
      const int colour = table.ColorTable[n];
      ASSERT_EQ(machine::TheAdapter().pages[0][row][col], colour) << "column " << col << " row " << row;
    }
  }
}

TEST_F(EngineProgram, PicturesFollowTheViewEdges) {
  struct Case {
    const char* what;
    const char* engine;
    View view;
  };
  const Case cases[] = {
      {"the whole set", "M-BANDED", {-2, 0.5, -1.25, 1.25, 48}},
      {"mirrored both ways: left is XStart, top is YStart", "M-CYCLIC", {0.5, -2, 1.25, -1.1, 60}},
      {"a Julia set", "J-CYCLIC", {-1.6, 1.6, -1.2, 1.2, 100, -0.4, 0.6}},
      {"a Julia set mirrored", "J-BANDED", {1.6, -1.6, 1.2, -1.2, 192, -0.4, 0.6}},
      {"a small window on the boundary", "M-BANDED", {-0.7454, -0.7452, 0.11262, 0.11278, 770}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    WriteParameters(c.view);
    Outcome run = Start(c.engine);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ExpectPictureOf(c.engine, c.view, 7);
    ExpectNothingElseChanged();
  }
}

TEST_F(EngineProgram, EqualEdgesGiveEqualColumnsOrRows) {
  // XStart = XStop: dx = 0, every column shows XStart.
  WriteParameters(View{-0.75, -0.75, -0.5, 0.5, 96});
  ASSERT_EQ(Start("M-CYCLIC").exitCode, 0);
  for (int y = kTop; y <= kBottom; ++y)
    for (int x = kLeft; x <= kRight; ++x) ASSERT_EQ(At(x, y), At(kLeft, y));
  ExpectPictureOf("M-CYCLIC", View{-0.75, -0.75, -0.5, 0.5, 96}, 5);

  // YStart = YStop: every row alike. Values single precision cannot tell apart (they
  // differ in the ninth digit) reach the engine as one value and it still draws.
  SetUp();
  const View flat{-1.5, 0.4, 0.123456781, 0.123456789, 96};
  WriteParameters(flat);
  ASSERT_EQ(Start("M-BANDED").exitCode, 0);
  for (int y = kTop; y <= kBottom; ++y)
    for (int x = kLeft; x <= kRight; ++x) ASSERT_EQ(At(x, y), At(x, kTop));
  ExpectPictureOf("M-BANDED", flat, 5);
}

TEST_F(EngineProgram, EscWaitingBeforeTheFirstColumnLeavesThePictureAlone) {
  WriteParameters(View{-2, 0.5, -1.25, 1.25, 768});
  machine::keyboard::PushKey(27);
  Outcome run = Start("M-BANDED");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(PictureUntouched());
  EXPECT_FALSE(machine::keyboard::KeyWaiting());  // the Esc was read
  ExpectNothingElseChanged();
}

TEST_F(EngineProgram, OneKeyIsReadBeforeEachColumnAndEscStopsBeforeItsColumn) { ExpectFourColumnsThenEsc({}); }

// (Linux: a child limited with setrlimit and sched_setaffinity before its exec.)
#ifndef _WIN32
// The child's ways of running short of processors or threads.
void OnOneProcessor() {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) _exit(125);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &mine)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(c, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(125);
    return;
  }
}

// At most `tasks` tasks, the engine's own main thread among them. The limit does
// not hold root, so a test run as root gives the child a user of its own that runs
// nothing else; any other user already has a task, so a limit of 1 leaves no thread.
void AtMostTasks(int tasks) {
  if (geteuid() == 0) {
    const uid_t user = uid_t(1000000 + getpid());
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(125);
  }
  const rlimit limit{rlim_t(tasks), rlim_t(tasks)};
  if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(125);
  // A sanitizer build's leak check starts a thread of its own at exit.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
}

TEST_F(EngineProgram, OneProcessorOrFewThreadsGiveTheSamePicture) {
  // The child of a user of its own must still find its way into the folder.
  std::filesystem::permissions(dir_.path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
  struct Case {
    const char* what;
    std::function<void()> inChild;
  };
  const Case cases[] = {
      {"as many threads as processors", {}},
      {"pinned to one processor: no workers", OnOneProcessor},
      {"no thread can start", [] { AtMostTasks(1); }},
      {"two workers start, the rest cannot", [] { AtMostTasks(3); }},
  };
  const View whole{-2, 0.5, -1.25, 1.25, 192};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    WriteParameters(whole);
    Outcome run = Start("M-CYCLIC", true, c.inChild);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    ExpectPictureOf("M-CYCLIC", whole, 1);
    ExpectNothingElseChanged();
    if (c.inChild) ExpectFourColumnsThenEsc(c.inChild);
  }
}
#endif

void EngineProgram::ExpectFourColumnsThenEsc(const std::function<void()>& inChild) {
  SetUp();
  const View v{-2, 0.5, -1.25, 1.25, 768};
  WriteParameters(v);
  machine::keyboard::PushKey('a');
  machine::keyboard::PushKey(0, machine::keyboard::kF1);
  machine::keyboard::PushKey(' ');
  machine::keyboard::PushKey('q');
  machine::keyboard::PushKey(27);
  machine::keyboard::PushKey('z');
  Outcome run = Start("M-CYCLIC", true, inChild);
  EXPECT_EQ(run.exitCode, 0);
  const engine::Picture table = TableOf("M-CYCLIC", 768);
  for (int x = kLeft; x <= kRight; ++x) {
    for (int y = kTop; y <= kBottom; ++y) {
      if (x < kLeft + 4) {
        const float cx = enginetest::ExpectedColumnX(-2, 0.5, x), cy = enginetest::ExpectedRowY(-1.25, 1.25, y);
        ASSERT_EQ(At(x, y), table.ColorTable[enginetest::ExpectedCount(false, cx, cy, 0, 0, 768)]) << x << " " << y;
      } else {
        ASSERT_EQ(At(x, y), Pattern(0, x, y)) << "column " << x << " was drawn";
      }
    }
  }
  ASSERT_TRUE(machine::keyboard::KeyWaiting());
  EXPECT_EQ(machine::keyboard::ReadByte(), 'z');
  EXPECT_FALSE(machine::keyboard::KeyWaiting());
}

TEST_F(EngineProgram, MandelbrotEnginesNeedOnlyFiveLines) {
  WriteParameters(View{-2, 0.5, -1.25, 1.25, 48}, 5);
  Outcome run = Start("M-BANDED");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ExpectPictureOf("M-BANDED", View{-2, 0.5, -1.25, 1.25, 48}, 9);

  for (const char* engine : {"J-BANDED", "J-CYCLIC"}) {
    SCOPED_TRACE(engine);
    SetUp();
    Outcome failed = Start(engine);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.errors.find("reading Fractal.dat"), std::string::npos) << failed.errors;
    EXPECT_TRUE(PictureUntouched());
  }
}

TEST_F(EngineProgram, TheFileIsFoundWhateverTheCaseOfItsName) {
  WriteParameters(View{-2, 0.5, -1.25, 1.25, 48, -0.4, 0.6}, 7, "FRACTAL.DAT");
  Outcome run = Start("J-CYCLIC");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ExpectPictureOf("J-CYCLIC", View{-2, 0.5, -1.25, 1.25, 48, -0.4, 0.6}, 13);
}

TEST_F(EngineProgram, FailuresAreReportedAndDrawNothing) {
  struct Case {
    const char* what;
    const char* contents;  // nullptr: no file at all
    bool shareScreen;
    const char* report;
  };
  const Case cases[] = {
      {"no parameter file", nullptr, true, "M-CYCLIC: error opening Fractal.dat"},
      {"a line without a number", " 1.0\r\n 2.0\r\n 3.0\r\nfour\r\n48\r\n", true,
       "M-CYCLIC: error reading Fractal.dat"},
      {"no shared screen", "-2\r\n0.5\r\n-1.25\r\n1.25\r\n48\r\n", false, "M-CYCLIC: started without a shared screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::filesystem::remove(dir_ / "Fractal.dat");
    if (c.contents) dir_.Write("Fractal.dat", c.contents);
    Outcome run = Start("M-CYCLIC", c.shareScreen);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(c.report), std::string::npos) << run.errors;
    EXPECT_TRUE(PictureUntouched());
    ExpectNothingElseChanged();
  }
}

}  // namespace
