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

namespace {
void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void NoFlush(png_structp) {}
}  // namespace

std::vector<uint8_t> PngBytes(const std::vector<uint8_t>& rgb, int width, int height) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb.data() + size_t(y) * size_t(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WriteNewPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  const std::vector<uint8_t> bytes = PngBytes(rgb, width, height);
  if (bytes.empty()) return false;
  // "x": created exclusively, never through an existing entry or link.
  FILE* f = std::fopen(path.c_str(), "wbxe");
  if (!f) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  written = std::fclose(f) == 0 && written;
  if (!written) std::remove(path.c_str());
  return written;
}

}  // namespace machine
