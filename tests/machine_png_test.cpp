// The screen's PNG encoder: another decoder (tests/png_read.h) reads back exactly what it was given, a screen
// compresses, and sizes that do not agree with the pixels give no file.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "machine/png.h"
#include "tests/png_read.h"

namespace {

namespace png = machine::png;
using Bytes = std::vector<uint8_t>;

Bytes Random(size_t n, uint32_t seed, int values = 256) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& v : b) v = uint8_t(rng() % unsigned(values));
  return b;
}

TEST(Png, AnotherDecoderReadsBackThePixels) {
  // A screen-like picture: flat areas, edges and a band of noise, so that every
  // row filter is the best somewhere.
  Bytes screen(640 * 350 * 3, 0);
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) {
      uint8_t* p = &screen[size_t(y * 640 + x) * 3];
      if (y > 100 && y < 200) p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y);
      if (x > 300 && x < 340) p[0] = p[1] = p[2] = uint8_t((x * 7919 + y * 104729) >> 3);
      if (y == 20 || x == 600) p[0] = 255;
    }
  struct Case {
    const char* name;
    int width, height;
    Bytes rgb;
  } cases[] = {
      {"one pixel", 1, 1, {1, 2, 3}},
      {"noise", 37, 19, Random(37 * 19 * 3, 5)},
      {"a screen", 640, 350, screen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = png::EncodeRgb(c.rgb, c.width, c.height);
    int width = 0, height = 0;
    EXPECT_EQ(qvtest::DecodePngRgb(file, width, height), c.rgb);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  // The screen in a tenth of its raw size or less.
  EXPECT_LT(png::EncodeRgb(screen, 640, 350).size(), screen.size() / 10);
  // Pixels that the sizes do not describe.
  EXPECT_TRUE(png::EncodeRgb(Bytes(6), 1, 1).empty());
  EXPECT_TRUE(png::EncodeRgb({}, 0, 0).empty());
}

}  // namespace
