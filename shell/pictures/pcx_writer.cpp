#include "shell/pictures/pcx_writer.h"

#include <algorithm>

#include "machine/adapter.h"
#include "machine/graph.h"

namespace shell {
namespace {

// Integer division that truncates, as the header's rule has it.
int BytesPerPlaneLine(int left, int xExtent) { return (left + xExtent) / 8 + 1 - left / 8; }

void PutWord(uint8_t* at, int value) {
  at[0] = uint8_t(value & 0xFF);
  at[1] = uint8_t((value >> 8) & 0xFF);
}

}  // namespace

void WritePcxHeader(StagedFile& file, int16_t left, int16_t /*top*/, int16_t xExtent, int16_t yExtent,
                    std::string_view paletteString) {
  uint8_t h[128] = {};
  h[0] = 10;  // manufacturer
  h[1] = 2;   // version: the palette is in the header
  h[2] = 1;   // run-length encoded
  h[3] = 1;   // bits per pixel in each plane
  PutWord(h + 4, 0);
  PutWord(h + 6, 0);
  PutWord(h + 8, xExtent);
  PutWord(h + 10, yExtent);
  // The resolution fields hold 350 and then 640, as readers of these files know them.
  PutWord(h + 12, 350);
  PutWord(h + 14, 640);
  for (int k = 0; k < 16; ++k) {
    uint8_t v = k < int(paletteString.size()) ? uint8_t(paletteString[size_t(k)]) : 0;
    // Each entry's colour as the adapter shows it.
    const machine::Rgb c = machine::EgaToRgb(v);
    h[16 + 3 * k] = c.r;
    h[17 + 3 * k] = c.g;
    h[18 + 3 * k] = c.b;
  }
  h[65] = 4;  // planes
  PutWord(h + 66, BytesPerPlaneLine(left, xExtent));
  PutWord(h + 68, 1);  // palette information
  Put(file, h, sizeof h);
}

std::vector<uint8_t> EncodePcxRow(const std::vector<uint8_t>& planeLines) {
  std::vector<uint8_t> out;
  if (planeLines.empty()) return out;
  auto writeRun = [&out](uint8_t v, int n) {
    // A lone byte with its two top bits set would read as a count: it goes as a run of one.
    if (n > 1 || v >= 192) out.push_back(uint8_t(192 + n));
    out.push_back(v);
  };
  uint8_t v = planeLines[0];
  int n = 1;
  for (size_t i = 1; i < planeLines.size(); ++i) {
    uint8_t b = planeLines[i];
    if (b == v && n < 63) {
      ++n;
    } else {
      writeRun(v, n);
      v = b;
      n = 1;
    }
  }
  writeRun(v, n);
  return out;
}

void WritePcxData(StagedFile& file, int16_t left, int16_t top, int16_t xExtent, int16_t yExtent) {
  // The plane bytes come from the colour indices of the screen: bit p of the index
  // of each of eight pixels, the leftmost in bit 7.
  const int firstByte = left / 8;
  const int perLine = BytesPerPlaneLine(left, xExtent);
  std::vector<uint8_t> planeLines(size_t(4 * perLine));
  for (int row = top; row <= top + yExtent; ++row) {
    std::fill(planeLines.begin(), planeLines.end(), 0);
    for (int c = 0; c < perLine; ++c) {
      for (int b = 0; b < 8; ++b) {
        int index = machine::graph::GetPixel(8 * (firstByte + c) + b, row);
        for (int p = 0; p < 4; ++p) {
          if ((index >> p) & 1) planeLines[size_t(p * perLine + c)] |= uint8_t(0x80 >> b);
        }
      }
    }
    std::vector<uint8_t> encoded = EncodePcxRow(planeLines);
    Put(file, encoded.data(), encoded.size());
  }
}

bool WritePcxFile(int16_t left, int16_t top, int16_t xExtent, int16_t yExtent, std::string_view fileName,
                  std::string_view paletteString, StagedFile& file) {
  StageFile(fileName, file);
  WritePcxHeader(file, left, top, xExtent, yExtent, paletteString);
  WritePcxData(file, left, top, xExtent, yExtent);
  return FinishStaging(file);
}

}  // namespace shell
