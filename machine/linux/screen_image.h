#pragma once
// Pictures of the screen: the visible page through the palette registers.
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

// 640 x 350 pixels, three bytes each, row by row. No mouse cursor: it is never
// part of the adapter's memory.
std::vector<uint8_t> VisiblePageRgb();

// The visible page's 224,000 colour indices, row by row.
std::vector<uint8_t> VisiblePageIndices();

// Writes an 8-bit RGB PNG (png::EncodeRgb) into a new file: only where no entry of
// that name exists (errno EEXIST otherwise); a file that could not be written whole
// is removed.
bool WriteNewPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace machine
