// The fast path one pixel at a time. The points named here are those of the
// argument in fast_argument.h, asked in the order its map gives for the one-lane step.
#include "engine/fast_one_lane.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/fast_argument.h"

namespace engine::one_lane {

namespace {

static_assert(FLT_EVAL_METHOD == 0, "float and double arithmetic must round to their own type");

using namespace fast;

uint64_t Bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// A float midpoint of magnitude at least 2^-126 (point 4e).
bool NormalMidpoint(double v) { return int64_t(Bits(v) & uint64_t(kMidpointMask)) == kMidpointBits; }

// A float midpoint, subnormal floats included (point 4e).
bool AnyMidpoint(double v) {
  const double mag = std::fabs(v);
  if (mag < kLeastNormal) {
    const double u = mag * kSubnormalUnitsPerOne;
    return std::fabs(u - ((u + 0x1p52) - 0x1p52)) == 0.5;
  }
  return NormalMidpoint(v);
}

// The rounding error of sum = rnd53(a + b), exactly (Knuth's TwoSum).
double SumError(double sum, double a, double b) {
  const double bPart = sum - a;
  return (a - (sum - bPart)) + (b - bPart);
}

// One step of one pixel whose c is (cx, y) (Julia: XPivot in cx): false when the
// test fails. A step that cannot be shown exact is the reference's own.
template <bool kJulia>
bool Step(const Picture& pic, float x, float y, double cx, float& zx, float& zy, bool& touched, FastStats& stats) {
  const float x2 = zx * zx, y2 = zy * zy;  // point 1
  const float s = x2 + y2;                 // point 3
  bool doubt = s == 4.0f;
  if (!doubt && !(kJulia ? s < 4.0f : s <= 4.0f)) return false;
  const double a = double(x2) - double(y2), sum = a + cx;  // point 4
  const float big = std::max(x2, y2), small = std::min(x2, y2);
  if (small * kNegligibleScale <= big) {
    // Point 4b: no doubt.
  } else if (small == 0.0f || big * kExactGapScale <= small) {
    doubt = doubt || (NormalMidpoint(sum) && !(sum - a == cx && sum - cx == a));  // 4e
  } else {
    const double bound = kIntervalScale * (std::fabs(a) + std::fabs(sum));  // 4f
    if (float(sum - bound) != float(sum + bound)) {
      const double e1 = std::fabs(SumError(a, x2, -double(y2))), e2 = std::fabs(SumError(sum, a, cx));
      const bool midpoint = NormalMidpoint(sum);
      const bool settled = midpoint && (e1 + e1) + e2 <= std::fabs(sum) * kSettledScale;  // 4g
      doubt = doubt || (!settled && (e1 == 0 ? midpoint && e2 != 0 : true));
    }
  }
  float newZy;
  if constexpr (kJulia) {
    const double zyWide = double(zx) * double(zy) * 2.0 + double(pic.YPivot);
    // Points 4c and 4e: exact when YPivot = 0, no subnormal test when |YPivot| is large.
    const float py = std::fabs(pic.YPivot);
    doubt = doubt || (py >= kNormalOnlyPivotMin ? NormalMidpoint(zyWide) : py != 0.0f && AnyMidpoint(zyWide));
    newZy = float(zyWide);
  } else {
    const float t = zx * zy;
    newZy = t + t + y;  // point 2
  }
  if (doubt) {
    touched = true;
    ++stats.extendedSteps;
    return kJulia ? JuliaStep(pic, zx, zy) : MandelbrotStep(x, y, zx, zy);
  }
  zx = float(sum);
  zy = newZy;
  return true;
}

// The count of one pixel, as ReferencePixel gives it.
template <bool kJulia>
int16_t Pixel(const Picture& pic, float x, float y, FastStats& stats) {
  const double cx = kJulia ? double(pic.XPivot) : double(x);
  float zx = kJulia ? x : 0.0f, zy = kJulia ? y : 0.0f;
  float savedZx = std::numeric_limits<float>::quiet_NaN(), savedZy = savedZx;
  int saveAt = kFirstSave;
  bool touched = false;
  int n = 1;
  for (; n <= pic.L; ++n) {
    if (!Step<kJulia>(pic, x, y, cx, zx, zy, touched, stats)) break;
    // Point 7, looking at every step.
    if (zx == savedZx && zy == savedZy) {
      ++stats.cyclePixels;
      n = pic.D;
      break;
    }
    if (n + 1 >= saveAt) {
      savedZx = zx, savedZy = zy;
      saveAt *= 2;
    }
  }
  stats.fallbackPixels += touched;
  return int16_t(n);
}

}  // namespace

void Columns(const Picture& pic, const float* xs, int columns, int16_t* counts, FastStats& stats) {
  for (int k = 0; k < columns; ++k)
    for (int r = 0; r < kRows; ++r)
      counts[k * kRows + r] = pic.set == SetKind::kJulia ? Pixel<true>(pic, xs[k], pic.RowTable[r], stats)
                                                         : Pixel<false>(pic, xs[k], pic.RowTable[r], stats);
}

FastStepLane OneStep(const Picture& pic, float x, float y, float zx, float zy, FastStats& stats) {
  bool touched = false;
  const bool julia = pic.set == SetKind::kJulia;
  const double cx = julia ? double(pic.XPivot) : double(x);
  const bool passed = julia ? Step<true>(pic, x, y, cx, zx, zy, touched, stats)
                            : Step<false>(pic, x, y, cx, zx, zy, touched, stats);
  return FastStepLane{zx, zy, passed};
}

}  // namespace engine::one_lane
