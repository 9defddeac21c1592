#pragma once
// The PcxWriter: a screen area as a 16-colour PCX image in four bit planes, run-
// length encoded, with its palette in the header. It knows nothing of the
// ShellState; EXPORT gives it the area, the name and the palette.
#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/staged_file.h"

namespace shell {

// The area covers the rows top to top + yExtent and the byte columns left div 8 to
// (left + xExtent) div 8. The header declares xExtent and yExtent as Xmax and Ymax.
// The palette string holds 16 EGA colour values, entry 0 first. The file is staged
// under a temporary name and finished; the caller puts it in place. False when
// writing failed (nothing is left behind then).
bool WritePcxFile(int16_t left, int16_t top, int16_t xExtent, int16_t yExtent, std::string_view fileName,
                  std::string_view paletteString, StagedFile& file);
void WritePcxHeader(StagedFile& file, int16_t left, int16_t top, int16_t xExtent, int16_t yExtent,
                    std::string_view paletteString);
void WritePcxData(StagedFile& file, int16_t left, int16_t top, int16_t xExtent, int16_t yExtent);

// One row's plane lines (plane 0 first) in the run-length code: runs of up to 63
// equal bytes as 192 + count and the byte; a lone byte below 192 as itself.
std::vector<uint8_t> EncodePcxRow(const std::vector<uint8_t>& planeLines);

}  // namespace shell
