#include "machine/linux/screen_image.h"

#include <png.h>

#include <cstdio>

#include "machine/adapter.h"

namespace machine {

std::vector<uint8_t> VisiblePageIndices() {
  const Adapter& a = TheAdapter();
  const auto& page = a.pages[a.visualPage.load() % kPageCount];
  return std::vector<uint8_t>(&page[0][0], &page[0][0] + sizeof page);
}

std::vector<uint8_t> VisiblePageRgb() {
  const Adapter& a = TheAdapter();
  std::vector<uint8_t> indices = VisiblePageIndices();
  std::vector<uint8_t> rgb;
  rgb.reserve(indices.size() * 3);
  for (uint8_t i : indices) {
    Rgb c = EgaToRgb(a.palette[i & 15]);
    rgb.push_back(c.r);
    rgb.push_back(c.g);
    rgb.push_back(c.b);
  }
  return rgb;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, bool mustBeNew) {
  // "x": created exclusively, never through an existing entry or link.
  FILE* f = std::fopen(path.c_str(), mustBeNew ? "wbx" : "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    if (mustBeNew) std::remove(path.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb.data() + size_t(y) * size_t(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  bool written = std::fclose(f) == 0;
  if (!written && mustBeNew) std::remove(path.c_str());
  return written;
}

}  // namespace machine
