// make_icon: the program's icon from its own rendering. Takes a screenshot of the
// 640 x 350 screen, cuts out the picture area (columns 240 to 630, rows 35 to 325)
// and scales it to SIZE x SIZE, each icon pixel the average of what it covers.
// The picture area is square on the 4:3 monitor, so the icon keeps its shapes.
//
//   make_icon SCREEN.png SIZE ICON.png
#include <png.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kLeft = 240, kTop = 35, kWidth = 391, kHeight = 291;

[[noreturn]] void Fail(const char* why, const char* what) {
  std::fprintf(stderr, "make_icon: %s %s\n", why, what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Fail("usage:", "make_icon SCREEN.png SIZE ICON.png");
  int size = std::atoi(argv[2]);
  if (size < 16 || size > 512) Fail("icon size out of range:", argv[2]);
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, argv[1])) Fail("cannot read", argv[1]);
  in.format = PNG_FORMAT_RGB;
  if (in.width != 640 || in.height != 350) Fail("not a 640 x 350 screenshot:", argv[1]);
  std::vector<png_byte> screen(PNG_IMAGE_SIZE(in));
  if (!png_image_finish_read(&in, nullptr, screen.data(), 0, nullptr)) Fail("cannot decode", argv[1]);

  std::vector<png_byte> icon(size_t(size) * size * 3);
  for (int iy = 0; iy < size; ++iy) {
    for (int ix = 0; ix < size; ++ix) {
      // The icon pixel's footprint on the picture, in picture pixels times size.
      double sum[3] = {}, area = 0;
      for (int y = iy * kHeight / size; y < kHeight && y * size < (iy + 1) * kHeight; ++y) {
        double hy = (std::min((y + 1) * size, (iy + 1) * kHeight) - std::max(y * size, iy * kHeight)) / double(size);
        for (int x = ix * kWidth / size; x < kWidth && x * size < (ix + 1) * kWidth; ++x) {
          double wx = (std::min((x + 1) * size, (ix + 1) * kWidth) - std::max(x * size, ix * kWidth)) / double(size);
          const png_byte* p = &screen[(size_t(kTop + y) * 640 + size_t(kLeft + x)) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * wx * hy;
          area += wx * hy;
        }
      }
      for (int c = 0; c < 3; ++c) icon[(size_t(iy) * size + ix) * 3 + c] = png_byte(sum[c] / area + 0.5);
    }
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = png_uint_32(size);
  out.height = png_uint_32(size);
  out.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&out, argv[3], 0, icon.data(), 0, nullptr)) Fail("cannot write", argv[3]);
  return 0;
}
