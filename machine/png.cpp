#include "machine/png.h"

#include <cstring>

// Debian's stb_image_write, compiled here alone: its encoder is plain C with no
// state but the two settings below, so the same pixels give the same bytes on
// every host, the page included.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace machine::png {
namespace {

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodeRgb(const std::vector<uint8_t>& rgb, int width, int height) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3) return out;
  // The library's defaults, said here so that a change of them shows: level 8,
  // and each row's filter chosen by the library's own rule.
  stbi_write_png_compression_level = 8;
  stbi_write_force_png_filter = -1;
  if (!stbi_write_png_to_func(Append, &out, width, height, 3, rgb.data(), width * 3)) out.clear();
  return out;
}

}  // namespace machine::png
