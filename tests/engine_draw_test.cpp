// The engine's column loop in this process, on this test's own screen: the same
// picture on any number of threads, and never more threads than asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/draw_picture.h"
#include "engine_support.h"
#include "machine/adapter.h"

namespace {

TEST(EngineDraw, AnyNumberOfThreadsDrawsThePictureOfTheRules) {
  // The whole set at detail 96, cyclic: colour (n - 1) mod 12 of the count worked
  // out pixel by pixel in engine_support.h.
  const enginetest::View v{-2, 0.5, -1.25, 1.25, 96};
  engine::Parameters p;
  p.XStart = float(v.xStart), p.XStop = float(v.xStop), p.YStart = float(v.yStart), p.YStop = float(v.yStop);
  p.Detail = int16_t(v.detail);
  const engine::Picture pic = engine::PreparePicture(engine::SetKind::kMandelbrot, engine::Colouring::kCyclic, p);
  std::vector<uint8_t> expected;
  for (int row = 35; row <= 325; ++row) {
    for (int col = 240; col <= 630; ++col) {
      const float x = enginetest::ExpectedColumnX(p.XStart, p.XStop, col);
      const float y = enginetest::ExpectedRowY(p.YStart, p.YStop, row);
      expected.push_back(uint8_t((enginetest::ExpectedCount(false, x, y, 0, 0, v.detail) - 1) % 12));
    }
  }

  machine::Adapter& a = machine::TheAdapter();
  for (int threads : {1, 2, 3, 4, 7, 15, 16}) {
    SCOPED_TRACE(threads);
    std::memset(a.pages, 14, sizeof a.pages);
    const engine::DrawOutcome out = engine::DrawPicture(pic, engine::Method::kFast, threads);
    EXPECT_EQ(out.columnsDrawn, 391);
    EXPECT_FALSE(out.stoppedByEsc);
    // Threads that would come too late to find a column are not started.
    EXPECT_LE(out.workersStarted, threads - 1);
    EXPECT_GE(out.workersStarted, 0);
    size_t i = 0;
    for (int row = 35; row <= 325; ++row)
      for (int col = 240; col <= 630; ++col, ++i) ASSERT_EQ(a.pages[0][row][col], expected[i]) << col << ", " << row;
    // Nothing outside the picture area.
    for (int row = 0; row < machine::kScreenHeight_px; ++row)
      for (int col = 0; col < machine::kScreenWidth_px; ++col)
        if (row < 35 || row > 325 || col < 240 || col > 630) {
          ASSERT_EQ(a.pages[0][row][col], 14);
        }
  }
}

}  // namespace
