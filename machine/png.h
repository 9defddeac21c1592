#pragma once
// PNG files from our own encoder. The window's F12, the headless machine's
// screenshots and the page's F12 all go through it, so one screen gives the same
// bytes in every build; zlib's output depends on its version and build, and the
// page has no zlib.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine::png {

// An 8-bit RGB PNG of width x height pixels (rgb: three bytes a pixel, row by
// row), not interlaced. The same pixels always give the same bytes.
std::vector<uint8_t> EncodeRgb(const std::vector<uint8_t>& rgb, int width, int height);

// The bytes as a zlib stream (deflate with dynamic Huffman codes, a 32 KiB window).
std::vector<uint8_t> ZlibCompress(const uint8_t* data, size_t size);

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t size);

}  // namespace machine::png
