// The engines' video and keyboard routines, on this test's own adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "engine/video.h"
#include "machine/adapter.h"
#include "machine/keyboard.h"

namespace {

using Dot = std::pair<int, int>;  // (x, y)
constexpr uint8_t kBackground = 13;

class EngineVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Adapter& a = machine::TheAdapter();
    std::memset(a.pages, kBackground, sizeof a.pages);
    for (int i = 0; i < machine::kPaletteRegisters; ++i) a.palette[i] = uint8_t(40 + i);
    a.keys.head.store(a.keys.tail.load());
    engine::SetPenPosition(0, 0);
  }

  // Every dot of page 0 that no longer shows the background.
  static std::set<Dot> Drawn() {
    std::set<Dot> dots;
    const machine::Adapter& a = machine::TheAdapter();
    for (int y = 0; y < machine::kScreenHeight_px; ++y)
      for (int x = 0; x < machine::kScreenWidth_px; ++x)
        if (a.pages[0][y][x] != kBackground) dots.insert({x, y});
    return dots;
  }

  static uint8_t At(int x, int y) { return machine::TheAdapter().pages[0][y][x]; }
};

TEST_F(EngineVideo, LinesCoverTheMajorCountOfPointsAndNeverTheEndPoint) {
  // Expected dots worked through the stepping by hand: e = 2 minor - major, the
  // diagonal step when e >= 0, ties between |dx| and |dy| going to x.
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    std::vector<Dot> dots;
  };
  const Case cases[] = {
      {"one pixel, as the engines plot", 100, 50, 101, 51, {{100, 50}}},
      {"shallow", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}}},
      {"the same backwards", 3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}}},
      {"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}}},
      {"diagonal tie goes to x", 0, 0, 2, 2, {{0, 0}, {1, 1}}},
      {"vertical upwards", 5, 9, 5, 6, {{5, 9}, {5, 8}, {5, 7}}},
      {"equal end points draw nothing", 7, 7, 7, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    engine::DrawLine(int16_t(c.x1), int16_t(c.y1), int16_t(c.x2), int16_t(c.y2), 4);
    EXPECT_EQ(Drawn(), std::set<Dot>(c.dots.begin(), c.dots.end()));
    for (const Dot& d : c.dots) EXPECT_EQ(At(d.first, d.second), 4);
  }
}

TEST_F(EngineVideo, DottedLinesDrawEveryOtherPointAndRestartThePattern) {
  // Five points: the first, third and fifth.
  engine::DrawDottedLine(10, 20, 15, 20, 2);
  EXPECT_EQ(Drawn(), (std::set<Dot>{{10, 20}, {12, 20}, {14, 20}}));

  // Seventeen points: the pattern's sixteen bits, then bit 0 again (point 17 drawn);
  // a second call starts afresh with its first point.
  SetUp();
  engine::DrawDottedLine(0, 0, 17, 0, 2);
  engine::DrawDottedLine(0, 5, 2, 5, 2);
  std::set<Dot> expected = {{0, 5}};
  for (int x = 0; x < 17; x += 2) expected.insert({x, 0});
  EXPECT_EQ(Drawn(), expected);
}

TEST_F(EngineVideo, LineToRunsFromTheGivenPointToTheCurrentOneAndMovesIt) {
  // At start the current point is (0, 0): from (2, 0) towards it, (0, 0) excluded.
  engine::DrawLineTo(2, 0, 9);
  EXPECT_EQ(Drawn(), (std::set<Dot>{{2, 0}, {1, 0}}));
  // Now the current point is (2, 0).
  engine::DrawDottedLineTo(2, 4, 9);
  EXPECT_EQ(Drawn(), (std::set<Dot>{{2, 0}, {1, 0}, {2, 4}, {2, 2}}));
  engine::SetPenPosition(30, 30);
  engine::DrawLineTo(30, 32, 9);
  EXPECT_EQ(At(30, 32), 9);
  EXPECT_EQ(At(30, 31), 9);
  EXPECT_EQ(At(30, 30), kBackground);
}

TEST_F(EngineVideo, DotsWriteOrCombineAndReadBack) {
  engine::PutDot(3, 4, 0x0105);  // only the low byte counts: colour 5
  int16_t got = -1;
  engine::GetDot(3, 4, got);
  EXPECT_EQ(got, 5);
  engine::PutDot(3, 4, 0x83);  // bit 7: exclusive-or with 3
  engine::GetDot(3, 4, got);
  EXPECT_EQ(got, 5 ^ 3);
  engine::PutDot(3, 4, 0x1C);  // only four planes: 12
  engine::GetDot(3, 4, got);
  EXPECT_EQ(got, 12);
}

TEST_F(EngineVideo, DotsOffTheScreenAreDroppedAndReadAsZero) {
  engine::PutDot(-1, 0, 3);
  engine::PutDot(640, 349, 3);
  engine::PutDot(0, 350, 3);
  engine::DrawLine(630, 100, 700, 100, 3);  // runs off the right edge
  std::set<Dot> expected;
  for (int x = 630; x < 640; ++x) expected.insert({x, 100});
  EXPECT_EQ(Drawn(), expected);
  const machine::Adapter& a = machine::TheAdapter();
  for (int y = 0; y < machine::kScreenHeight_px; ++y)
    for (int x = 0; x < machine::kScreenWidth_px; ++x) ASSERT_EQ(a.pages[1][y][x], kBackground);
  int16_t got = -1;
  engine::GetDot(700, 5, got);
  EXPECT_EQ(got, 0);
}

TEST_F(EngineVideo, AColumnWriteLeavesWhatItsDotsWouldAndSignalsOnce) {
  // Colours through the dot rule: plain indices, a high byte that does not count,
  // bit 7 combining by exclusive-or, only four planes. The same colours drawn as one
  // DrawLine per pixel, as the engines drew them before, give the screen to compare.
  int16_t colours[291];
  for (int r = 0; r < 291; ++r) colours[r] = int16_t(r % 12);
  colours[0] = 0x0105;
  colours[1] = 0x83;
  colours[2] = 0x1C;
  machine::Adapter& a = machine::TheAdapter();
  for (int16_t column : {int16_t(240), int16_t(437), int16_t(630)}) {
    SCOPED_TRACE(column);
    SetUp();
    for (int16_t r = 0; r < 291; ++r)
      engine::DrawLine(column, int16_t(35 + r), int16_t(column + 1), int16_t(36 + r), colours[r]);
    std::vector<uint8_t> byDots(&a.pages[0][0][0], &a.pages[0][0][0] + sizeof a.pages);

    SetUp();
    const uint32_t before = a.generation.load();
    engine::PutPictureColumn(column, colours);
    EXPECT_EQ(a.generation.load(), before + 1);
    EXPECT_EQ(std::memcmp(byDots.data(), a.pages, sizeof a.pages), 0);
    EXPECT_EQ(At(column, 35), 5);
    EXPECT_EQ(At(column, 36), kBackground ^ 3);
    EXPECT_EQ(At(column, 37), 12);
    EXPECT_EQ(At(column, 325), 290 % 12);
    EXPECT_EQ(Drawn().size(), 291u);
  }
  // Only the picture area: a column beside it writes nothing.
  SetUp();
  for (int16_t column : {int16_t(239), int16_t(631), int16_t(-1), int16_t(700)})
    engine::PutPictureColumn(column, colours);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(EngineVideo, KeysArePolledWithoutWaitingAndConsumed) {
  EXPECT_EQ(engine::PollKey(), -1);
  machine::keyboard::PushKey(27);
  EXPECT_EQ(engine::PollKey(), 27);
  EXPECT_FALSE(machine::keyboard::KeyWaiting());
  machine::keyboard::PushKey(0, machine::keyboard::kF1);
  machine::keyboard::PushKey('a');
  EXPECT_EQ(engine::PollKey(), 0x3B00);
  EXPECT_EQ(engine::WaitKey(), 'a');
  EXPECT_EQ(engine::PollKey(), -1);
  // A scan code of 80h or more ends up in the sign bit, as a 16-bit result does.
  machine::keyboard::PushKey(0, 0x85);
  EXPECT_EQ(engine::PollKey(), int16_t(0x8500));
}

TEST_F(EngineVideo, SetColorsSetsTheBackgroundOnly) {
  machine::Adapter& a = machine::TheAdapter();
  engine::SetColors(0x0001);  // background: the standard blue
  EXPECT_EQ(a.palette[0], 1);
  engine::SetColors(0x0006);  // standard brown
  EXPECT_EQ(a.palette[0], 20);
  engine::SetColors(0x0101);  // a colour set of the 4-colour modes: nothing here
  EXPECT_EQ(a.palette[0], 20);
  for (int i = 1; i < machine::kPaletteRegisters; ++i) EXPECT_EQ(a.palette[i], 40 + i);
}

TEST_F(EngineVideo, SetVideoModeResetsTheOneGraphicsModeAndIgnoresOthers) {
  machine::Adapter& a = machine::TheAdapter();
  engine::SetVideoMode(3);  // a text mode: this adapter has none
  EXPECT_EQ(At(0, 0), kBackground);
  EXPECT_EQ(a.palette[1], 41);

  a.visualPage.store(1);
  engine::SetVideoMode(0x90);  // mode 10h, keeping display memory
  EXPECT_EQ(At(0, 0), kBackground);
  EXPECT_EQ(a.visualPage.load(), 0u);
  const uint8_t powerOn[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  EXPECT_EQ(std::memcmp(a.palette, powerOn, 16), 0);

  engine::SetVideoMode(0x10);
  for (int p = 0; p < machine::kPageCount; ++p)
    for (int y = 0; y < machine::kScreenHeight_px; ++y)
      for (int x = 0; x < machine::kScreenWidth_px; ++x) ASSERT_EQ(a.pages[p][y][x], 0);
}

}  // namespace
