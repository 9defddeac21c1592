#pragma once
// One engine picture: the values read from the parameter file, what is derived
// from them once per run (colour table, steps, row values), and the escape count of
// a pixel computed exactly as the arithmetic rule reads. The rule: every assignment
// rounds to IEEE single precision once, and the expression on its right is
// evaluated with a 64-bit significand: ExtendedReal, the x87 format (long double on
// x86-64, the software type of machine/extended_float.h elsewhere).
//
// The reference loop here is the definition of every pixel; the fast path
// (fast_column.h) must give the same counts, and the differential test holds it to that.
#include <cstdint>

#include "common/handover.h"
#include "machine/extended_float.h"

namespace engine {

// The extended format in which every right-hand side is evaluated.
using machine::ExtendedReal;

enum class SetKind { kJulia, kMandelbrot };
enum class Colouring { kBanded, kCyclic };

// The picture area of the shared screen, by the names the column loop reads best with.
constexpr int kFirstColumn = handover::kPictureLeft;
constexpr int kLastColumn = handover::kPictureRight;
constexpr int kTopRow = handover::kPictureTop;
constexpr int kBottomRow = handover::kPictureBottom;
constexpr int kColumns = handover::kPictureWidth;  // 391
constexpr int kRows = handover::kPictureHeight;    // 291

// The highest detail an engine works with; the colour table has this many entries.
constexpr int kMaxDetail = 770;

// The view as the parameter file gives it. Mandelbrot engines leave the pivot at 0.
struct Parameters {
  float XStart = 0, XStop = 0, YStart = 0, YStop = 0;
  int16_t Detail = 0;
  float XPivot = 0, YPivot = 0;
};

// Everything the column loop needs, fixed for the whole run.
struct Picture {
  SetKind set = SetKind::kMandelbrot;
  int D = 0;  // the detail after the cap at kMaxDetail
  // The iteration limit D - 1. Held in an int: in 16 bits a detail of -32768
  // would wrap to a limit of 32767 and run counts past the colour table.
  int L = 0;
  int16_t ColorTable[kMaxDetail + 1] = {};  // indexed from 1; entries never filled hold 0
  float XStart = 0;
  float dx = 0, dy = 0;
  float XPivot = 0, YPivot = 0;  // the Julia constant
  float RowTable[kRows] = {};    // y of rows 35 .. 325
};

// Caps the detail, fills the colour table, the steps and the row table.
Picture PreparePicture(SetKind set, Colouring colouring, const Parameters& p);

// The x value of a screen column (240 .. 630).
float ColumnX(const Picture& pic, int column);

// One pass of the loop for the current z, exactly as the rule writes it: the
// squares, the test, and when the test passes the update of z (true). Each statement
// is one assignment: the right side in ExtendedReal, one rounding when stored. The
// tests are written so that a NaN fails them.
inline bool JuliaStep(const Picture& pic, float& zx, float& zy) {
  float x2 = float(ExtendedReal(zx) * zx);
  float y2 = float(ExtendedReal(zy) * zy);
  if (!(ExtendedReal(x2) + y2 < ExtendedReal(4.0f))) return false;
  zy = float(ExtendedReal(zx) * zy * ExtendedReal(2.0f) + pic.YPivot);
  zx = float(ExtendedReal(x2) - y2 + pic.XPivot);
  return true;
}

inline bool MandelbrotStep(float x, float y, float& zx, float& zy) {
  float x2 = float(ExtendedReal(zx) * zx);
  float y2 = float(ExtendedReal(zy) * zy);
  if (!(ExtendedReal(x2) + y2 <= ExtendedReal(4.0f))) return false;
  float t = float(ExtendedReal(zx) * zy);
  zx = float(ExtendedReal(x2) - y2 + x);
  zy = float(ExtendedReal(t) + t + y);
  return true;
}

// The escape count n (1 .. D, or 1 when D <= 0) of the pixel with coordinates
// (x, y): the number of the test that failed, or D when every test passed.
int16_t ReferencePixel(const Picture& pic, float x, float y);

// The escape counts of the 291 rows of one screen column, top to bottom.
void ReferenceColumn(const Picture& pic, int column, int16_t counts[kRows]);

}  // namespace engine
