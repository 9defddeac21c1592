/*
 * Decodes a PNG into packed RGB with stb_image, whose function bodies this macro places here, so
 * no other source of the same program may define it too. A path is read whole and handed to the
 * memory decoder.
 */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <fstream>
#include <iterator>

#include "tests/png_read.h"

namespace qvtest {

std::vector<uint8_t> DecodePngRgb(const std::vector<uint8_t>& file, int& width, int& height) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 3);
  if (!pixels) return {};
  // The 3 is the channel count asked for; channels holds the file's own.
  std::vector<uint8_t> rgb(pixels, pixels + size_t(w) * size_t(h) * 3);
  stbi_image_free(pixels);
  width = w;
  height = h;
  return rgb;
}

std::vector<uint8_t> ReadPngRgb(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodePngRgb(file, width, height);
}

}  // namespace qvtest
