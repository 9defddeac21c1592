/*
 * Copies the visible page out of the adapter, turns its colour indices into RGB bytes through the
 * palette, and writes such bytes as a PNG file.
 */
#include "machine/linux/screen_image.h"

#include <cstdio>

#include "machine/adapter.h"
#include "machine/png.h"

namespace machine {

std::vector<uint8_t> VisiblePageIndices() {
  const Adapter& a = TheAdapter();
  // A page number past the last one wraps round to an existing page.
  const auto& page = a.pages[a.visualPage.load() % kPageCount];
  return std::vector<uint8_t>(&page[0][0], &page[0][0] + sizeof page);
}

std::vector<uint8_t> VisiblePageRgb() {
  const Adapter& a = TheAdapter();
  std::vector<uint8_t> indices = VisiblePageIndices();
  std::vector<uint8_t> rgb;
  rgb.reserve(indices.size() * 3);
  for (uint8_t i : indices) {
    // Only the low four bits choose a palette register: index 0x1F reads register 15.
    Rgb c = EgaToRgb(a.palette[i & 15]);
    rgb.push_back(c.r);
    rgb.push_back(c.g);
    rgb.push_back(c.b);
  }
  return rgb;
}

bool WriteNewPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  const std::vector<uint8_t> bytes = png::EncodeRgb(rgb, width, height);
  if (bytes.empty()) return false;
  // "x": created exclusively, never through an existing entry or link.
  FILE* f = std::fopen(path.c_str(), "wbxe");
  if (!f) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only here.
  written = std::fclose(f) == 0 && written;
  if (!written) std::remove(path.c_str());
  return written;
}

}  // namespace machine
