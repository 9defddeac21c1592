// Our own PNG writer: zlib and libpng read back exactly what it was given, the
// codes stay within deflate's limits, and a screen compresses.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "machine/png.h"

namespace {

namespace png = machine::png;
using Bytes = std::vector<uint8_t>;

Bytes Inflated(const Bytes& z, size_t size) {
  Bytes out(size + 1);
  uLongf got = uLongf(out.size());
  if (uncompress(out.data(), &got, z.data(), uLong(z.size())) != Z_OK) return {0xDE, 0xAD};
  out.resize(got);
  return out;
}

Bytes Random(size_t n, uint32_t seed, int values = 256) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& v : b) v = uint8_t(rng() % unsigned(values));
  return b;
}

TEST(Png, TheKnownCheckValues) {
  const std::string nine = "123456789", wiki = "Wikipedia";
  EXPECT_EQ(png::Crc32(reinterpret_cast<const uint8_t*>(nine.data()), nine.size()), 0xCBF43926u);
  EXPECT_EQ(png::Adler32(reinterpret_cast<const uint8_t*>(wiki.data()), wiki.size()), 0x11E60398u);
}

TEST(Png, ZlibReadsBackEveryKindOfInput) {
  // Byte frequencies of the Fibonacci numbers need codes longer than 15 bits
  // before they are limited.
  Bytes fibonacci;
  for (int s = 0, a = 1, b = 1; s < 24; ++s, b = a + b, a = b - a) fibonacci.insert(fibonacci.end(), size_t(a), uint8_t(s));
  std::shuffle(fibonacci.begin(), fibonacci.end(), std::mt19937(7));
  Bytes farRepeat = Random(40000, 2);
  farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.begin() + 30000);  // 40,000 back: beyond the window
  Bytes nearRepeat = Random(32768, 3);
  nearRepeat.insert(nearRepeat.end(), nearRepeat.begin(), nearRepeat.end());  // exactly the window back
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {42}},
      {"a long run", Bytes(100000, 0)},
      {"noise", Random(200000, 1)},
      {"twelve colours", Random(150000, 4, 12)},
      {"repeats far back", farRepeat},
      {"repeats a window back", nearRepeat},
      {"fibonacci frequencies", fibonacci},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes z = png::ZlibCompress(c.data.data(), c.data.size());
    ASSERT_GE(z.size(), 6u);
    EXPECT_EQ((z[0] << 8 | z[1]) % 31, 0);  // the header's check bits
    EXPECT_EQ(Inflated(z, c.data.size()), c.data);
  }
  // Matches are found: a run shrinks to a few hundred bytes.
  const Bytes run(100000, 0);
  EXPECT_LT(png::ZlibCompress(run.data(), run.size()).size(), 400u);
}

Bytes DecodedRgb(const Bytes& file, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = int(image.width);
  height = int(image.height);
  return rgb;
}

TEST(Png, LibpngReadsBackThePixels) {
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
    EXPECT_EQ(DecodedRgb(file, width, height), c.rgb);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  // The screen in a tenth of its raw size or less.
  EXPECT_LT(png::EncodeRgb(screen, 640, 350).size(), screen.size() / 10);
}

}  // namespace
