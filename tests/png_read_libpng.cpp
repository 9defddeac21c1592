/*
 * Decodes a PNG into packed RGB through libpng's simplified API: each entry point opens the image
 * from memory or from a path, then Finish reads the pixels. On failure the vector is empty and
 * width and height keep their old values.
 */
#include <png.h>

#include "tests/png_read.h"

namespace qvtest {
namespace {

std::vector<uint8_t> Finish(png_image& image, int& width, int& height) {
  // Must come before PNG_IMAGE_SIZE, which works out the channels from the format.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = int(image.width);
  height = int(image.height);
  return rgb;
}

}  // namespace

std::vector<uint8_t> DecodePngRgb(const std::vector<uint8_t>& file, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  return Finish(image, width, height);
}

std::vector<uint8_t> ReadPngRgb(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  return Finish(image, width, height);
}

}  // namespace qvtest
