#pragma once
// PNG files of the screen. The window's F12, the headless machine's screenshots
// and the page's F12 all go through this one encoder (Debian's stb_image_write,
// built into every host), so one screen gives the same bytes in every build;
// zlib's output depends on its version and build, and the page has no zlib.
#include <cstdint>
#include <vector>

namespace machine::png {

// An 8-bit RGB PNG of width x height pixels (rgb: three bytes a pixel, row by
// row), not interlaced. The same pixels always give the same bytes; empty when
// the sizes do not agree or the encoder fails.
std::vector<uint8_t> EncodeRgb(const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace machine::png
