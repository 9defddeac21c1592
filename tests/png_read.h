#pragma once
// PNG files read back by a decoder that is not the program's own: libpng on Linux,
// stb_image where libpng is not built for the target (the Windows build).
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// 8-bit RGB, row by row; empty when the bytes are not a PNG the decoder takes.
std::vector<uint8_t> DecodePngRgb(const std::vector<uint8_t>& file, int& width, int& height);
std::vector<uint8_t> ReadPngRgb(const std::string& path, int& width, int& height);

}  // namespace qvtest
