// The graphics library's pixels: end points, clipping, write modes, circles, fills,
// text, images, pages and the palette.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "machine/adapter.h"
#include "machine/fonts.h"
#include "machine/graph.h"
#include "machine/runtime.h"
#include "tests/machine_env.h"

namespace {

namespace graph = machine::graph;
using Points = std::set<std::pair<int, int>>;

// Pixels are read straight from the adapter's memory, not through the library, so a drawing call
// is checked against what it stored. There is no TearDown: tests that change the write mode,
// viewport, text size or page set it back themselves.
class Graph : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::UseEndlessHeadlessMachine();
    // A fatal failure in SetUp keeps the test body from running, so no test draws without a driver
    // and an active mode.
    ASSERT_GE(graph::RegisterBGIdriver(&graph::EgaVgaDriver), 0);
    int driver = graph::EGA, mode = graph::EGAHi;
    graph::InitGraph(driver, mode, " ");
    ASSERT_TRUE(graph::GraphicsActive());
    graph::ClearDevice();
  }
  // The store is indexed by page, row and column, so x and y swap places here. Nothing checks the
  // range; callers stay within 640 by 350.
  static int P(int x, int y, int page = 0) { return machine::TheAdapter().pages[page][y][x]; }
  // Every pixel of page 0 that is not colour 0.
  static Points Lit() {
    // A set makes the comparison independent of drawing order and of pixels drawn twice. A pixel
    // drawn in colour 0 can't be seen this way.
    Points pts;
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x)
        if (P(x, y)) pts.insert({x, y});
    return pts;
  }
};

// The whole page is compared, so a stray pixel fails the test just as a missing one does.
TEST_F(Graph, LinesIncludeBothEndsAndClipAtTheScreen) {
  struct Case {
    int x1, y1, x2, y2;
    Points want;
  };
  // The cases are a single point, a flat line, an upward line, a diagonal, and a line running past
  // the last column, 639, of which only x 636 to 639 remain.
  const Case cases[] = {
      {3, 4, 3, 4, {{3, 4}}},
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {5, 2, 5, 0, {{5, 0}, {5, 1}, {5, 2}}},
      {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
      {636, 9, 645, 9, {{636, 9}, {637, 9}, {638, 9}, {639, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    graph::ClearDevice();
    graph::SetColor(7);
    graph::Line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Lit(), c.want);
  }
}

TEST_F(Graph, XorRectangleTwiceRestoresEveryPixelCornersIncluded) {
  // Neighbouring pixels get different colours, so a flip in the wrong place shows. Pixel (5, 5)
  // holds (35 + 15) % 16 = 2 and becomes 2 ^ 15 = 13 under the outline.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) graph::PutPixel(x, y, (x * 7 + y * 3) % 16);
  std::vector<uint8_t> before;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) before.push_back(uint8_t(P(x, y)));
  graph::SetColor(15);
  graph::SetWriteMode(graph::XORPut);
  // After an ordinary rectangle come a vertical line, a single point and a horizontal line. There
  // the sides coincide, and a pixel drawn twice in one call would cancel itself out and fail the
  // checks.
  for (auto [x2, y2] : {std::pair{30, 20}, std::pair{5, 20}, std::pair{5, 5}, std::pair{12, 5}}) {
    graph::Rectangle(5, 5, x2, y2);
    // Drawn once, every outline pixel is flipped, the corners too.
    EXPECT_EQ(P(5, 5), before[5 * 40 + 5] ^ 15);
    EXPECT_EQ(P(x2, y2), before[size_t(y2) * 40 + size_t(x2)] ^ 15);
    // The same flip again gives back the old value, v ^ 15 ^ 15 = v, so the next shape also starts
    // from the untouched pattern.
    graph::Rectangle(5, 5, x2, y2);
  }
  graph::SetWriteMode(graph::CopyPut);
  // The index follows the row-by-row order in which the pixels were saved, so it equals y * 40 +
  // x.
  size_t i = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(P(x, y), before[i++]) << x << "," << y;
}

// The second number is half the height in rows: radius 10 must span x 90 to 110 but only y 93 to
// 107.
TEST_F(Graph, CircleRadiiAreFlattenedByTheAspect) {
  struct Case {
    int r, vertical;
  };
  for (Case c : {Case{2, 1}, Case{5, 3}, Case{6, 4}, Case{7, 5}, Case{10, 7}}) {
    SCOPED_TRACE(c.r);
    graph::ClearDevice();
    graph::SetColor(9);
    graph::Circle(100, 100, c.r);
    Points lit = Lit();
    // These start values lie beyond the page on the far side, so the first lit pixel replaces them
    // all. If nothing was drawn they remain and the checks below fail.
    int minX = 999, maxX = -1, minY = 999, maxY = -1;
    for (auto [x, y] : lit) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX, 100 - c.r);
    EXPECT_EQ(maxX, 100 + c.r);
    EXPECT_EQ(minY, 100 - c.vertical);
    EXPECT_EQ(maxY, 100 + c.vertical);
    // The outline holds a fill: filling inside leaves the outside untouched.
    graph::SetFillStyle(graph::SolidFill, 9);
    // A gap in the outline would let the fill escape, so the probes sit one pixel beyond its left
    // and lower extremes. For radius 2 they are (97, 100) and (100, 102).
    graph::FloodFill(100, 100, 9);
    EXPECT_EQ(P(100 - c.r - 1, 100), 0);
    EXPECT_EQ(P(100, 100 + c.vertical + 1), 0);
    EXPECT_EQ(P(100, 100), 9);
  }
}

TEST_F(Graph, FloodFillStopsAtTheBorderColourOnlyAndReplacesOthers) {
  graph::SetColor(14);
  graph::Rectangle(10, 10, 20, 20);
  graph::PutPixel(15, 15, 3);  // another colour inside is filled over
  graph::PutPixel(30, 30, 5);  // the outside is left alone
  graph::SetFillStyle(graph::SolidFill, 13);
  graph::FloodFill(12, 12, 14);
  EXPECT_EQ(P(15, 15), 13);
  // The interior runs from 11 to 19 both ways, so this is its lower left corner, right against the
  // border.
  EXPECT_EQ(P(11, 19), 13);
  EXPECT_EQ(P(10, 10), 14);
  EXPECT_EQ(P(9, 9), 0);
  EXPECT_EQ(P(30, 30), 5);
  // A seed on the border colour fills nothing.
  graph::SetFillStyle(graph::SolidFill, 2);
  // The seed lies on the left side. Had the fill run, colour 2 would have replaced the 13 beside
  // it, since only 14 stops it.
  graph::FloodFill(10, 15, 14);
  EXPECT_EQ(P(11, 15), 13);
}

TEST_F(Graph, TextDrawsGlyphPixelsOnlyAtSizeOneAndTwo) {
  for (int size : {1, 2}) {
    SCOPED_TRACE(size);
    graph::ClearDevice();
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) graph::PutPixel(x, y, 6);
    graph::SetColor(12);
    graph::SetTextStyle(graph::DefaultFont, graph::HorizDir, size);
    graph::OutTextXY(4, 4, "A");
    // A glyph is eight bytes, one for each row from the top, with the highest bit leftmost.
    const uint8_t* glyph = machine::fonts::kGlyphs8x8[uint8_t{'A'}];
    for (int y = 0; y < 8 * size; ++y)
      for (int x = 0; x < 8 * size; ++x) {
        // Dividing by the size maps each block of size by size pixels to one font bit: at size 2,
        // x = 5 gives column 2 and mask 0x20. Clear bits must leave the background's 6.
        bool on = glyph[y / size] & (0x80 >> (x / size));
        ASSERT_EQ(P(4 + x, 4 + y), on ? 12 : 6) << x << "," << y;
      }
  }
  graph::SetTextStyle(graph::DefaultFont, graph::HorizDir, 1);
}

TEST_F(Graph, ImagesComeBackByCopyAndExclusiveOr) {
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) graph::PutPixel(x, y, (x + y) % 16);
  std::vector<uint8_t> image(graph::ImageSize(0, 0, 9, 9));
  graph::GetImage(0, 0, 9, 9, image.data());
  // An image put over itself by exclusive or gives v ^ v = 0 everywhere. PutImage gets no width or
  // height, so the buffer must carry them.
  graph::PutImage(0, 0, image.data(), graph::XORPut);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(P(x, y), 0);
  graph::PutImage(100, 50, image.data(), graph::CopyPut);
  EXPECT_EQ(P(100 + 3, 50 + 4), 7);
  EXPECT_EQ(P(100 + 9, 50 + 9), 2);  // 18 mod 16
}

TEST_F(Graph, ViewportClearAndActivePage) {
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) graph::PutPixel(x, y, 4);
  // Both corners belong to the viewport, so the clear covers 5 to 9 and the pixels at 4 and 10
  // keep their colour.
  graph::SetViewPort(5, 5, 9, 9, graph::ClipOn);
  graph::ClearViewPort();
  graph::SetViewPort(0, 0, 639, 349, graph::ClipOn);
  EXPECT_EQ(P(4, 4), 4);
  EXPECT_EQ(P(5, 5), 0);
  EXPECT_EQ(P(9, 9), 0);
  EXPECT_EQ(P(10, 10), 4);
  graph::SetActivePage(1);
  // Page 0 holds 4 at this same point, so the two reads below show that only the active page was
  // written.
  graph::PutPixel(1, 1, 9);
  graph::SetActivePage(0);
  EXPECT_EQ(P(1, 1, 1), 9);
  EXPECT_EQ(P(1, 1, 0), 4);
  graph::SetVisualPage(1);
  EXPECT_EQ(machine::TheAdapter().visualPage.load(), 1u);
  graph::SetVisualPage(0);
}

TEST_F(Graph, NegativePaletteEntriesLeaveTheirRegisters) {
  graph::PaletteType p;
  for (int i = 0; i < 16; ++i) p.Colors[i] = int8_t(i);
  // The other entries map to themselves; entry 15 shows that those after the skipped one are still
  // stored.
  p.Colors[3] = -1;
  p.Colors[4] = 100;  // only the low six bits select the colour
  uint8_t before3 = machine::TheAdapter().palette[3];
  graph::SetAllPalette(p);
  EXPECT_EQ(machine::TheAdapter().palette[3], before3);
  EXPECT_EQ(machine::TheAdapter().palette[4], 100 & 63);
  EXPECT_EQ(machine::TheAdapter().palette[15], 15);
}

TEST(GraphWithoutMode, DrawingStopsTheProgramWithExitCodeOne) {
  qvtest::UseEndlessHeadlessMachine();
  // The block runs in a child process and the pattern is matched against its standard error. If
  // Line returned, the child would not exit and the test would fail.
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the stop writes on the text screen, which is standard output here
        graph::CloseGraph();
        graph::Line(0, 0, 1, 1);
      },
      testing::ExitedWithCode(1), "BGI Error: Graphics not initialized \\(use InitGraph\\)");
}

}  // namespace

namespace {

int g_handlerRuns = 0;
machine::runtime::ExitHandler g_previous = nullptr;
void CountingHandler() {
  // Putting the previous handler back takes this one off the chain, so it is not run again.
  machine::runtime::ExitProc = g_previous;
  ++g_handlerRuns;
  std::printf("handler ran %d\n", g_handlerRuns);
}

// The anchored pattern allows no other output, so a second run of the handler would fail it. The
// counter grows in the child process only.
TEST(RunTime, TheErrorStopRunsTheExitChainOnceThenReportsWithTheErrorNumber) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        g_previous = machine::runtime::ExitProc;
        machine::runtime::ExitProc = CountingHandler;
        machine::runtime::RunError(106, "ReadPictureHeader");
      },
      testing::ExitedWithCode(106), "^handler ran 1\nRuntime error 106 at ReadPictureHeader.\n$");
}

}  // namespace
