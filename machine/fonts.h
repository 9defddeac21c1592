#pragma once
// The two bitmap fonts of the machine, in the PC character set (code 177 is the
// medium shade). Generated at build time from Debian's console fonts.
#include <cstdint>

namespace machine::fonts {

// The adapter's character font: 8 x 14 cells, used by the console's text output.
extern const uint8_t kGlyphs8x14[256][14];
// The graphics library's bitmap font: 8 x 8 glyphs, used by OutTextXY.
extern const uint8_t kGlyphs8x8[256][8];

}  // namespace machine::fonts
