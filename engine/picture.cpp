#include "engine/picture.h"

#include <algorithm>
#include <limits>

namespace engine {

namespace {

// The pictures are defined by the 64-bit-significand format.
static_assert(std::numeric_limits<ExtendedReal>::digits == 64 &&
                  std::numeric_limits<ExtendedReal>::max_exponent == 16384,
              "the engines need the x87 extended format");

// The colour of escape count i for a banded engine of detail d (1 .. 770).
int16_t BandedColour(int i, int d) {
  int w = d / 11;
  if (w == 0) {
    // Details 1 to 10: the band width d / 11 is below one count. Taking it exactly
    // instead of truncating it to 0 keeps the bands' meaning: the counts spread
    // over the colours in order, and a point that never escapes (i = d) gets 11.
    return int16_t(11 * i / d);
  }
  return int16_t(std::min(i / w, 11));
}

}  // namespace

Picture PreparePicture(SetKind set, Colouring colouring, const Parameters& p) {
  Picture pic;
  pic.set = set;
  pic.D = std::min<int>(p.Detail, kMaxDetail);
  for (int i = 1; i <= pic.D; ++i)
    pic.ColorTable[i] = colouring == Colouring::kBanded ? BandedColour(i, pic.D) : int16_t((i - 1) % 12);
  pic.L = pic.D - 1;
  pic.XStart = p.XStart;
  pic.XPivot = p.XPivot;
  pic.YPivot = p.YPivot;
  pic.dx = float((ExtendedReal(p.XStop) - p.XStart) / ExtendedReal(390.0f));
  pic.dy = float((ExtendedReal(p.YStop) - p.YStart) / ExtendedReal(290.0f));
  for (int r = 0; r < kRows; ++r) pic.RowTable[r] = float(ExtendedReal(p.YStart) + ExtendedReal(r) * pic.dy);
  return pic;
}

float ColumnX(const Picture& pic, int column) {
  return float(ExtendedReal(pic.XStart) + ExtendedReal(column - kFirstColumn) * pic.dx);
}

int16_t ReferencePixel(const Picture& pic, float x, float y) {
  int n = 1;
  if (pic.set == SetKind::kJulia) {
    float zx = x, zy = y;
    while (n <= pic.L && JuliaStep(pic, zx, zy)) ++n;
  } else {
    float zx = 0, zy = 0;
    while (n <= pic.L && MandelbrotStep(x, y, zx, zy)) ++n;
  }
  return int16_t(n);
}

void ReferenceColumn(const Picture& pic, int column, int16_t counts[kRows]) {
  float x = ColumnX(pic, column);
  for (int r = 0; r < kRows; ++r) counts[r] = ReferencePixel(pic, x, pic.RowTable[r]);
}

}  // namespace engine
