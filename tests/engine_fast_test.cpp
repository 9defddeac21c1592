// The fast path against the reference loop: the same escape count for every pixel,
// on every instruction set the fast path is compiled for and this processor has.
//
// QV_ENGINE_DIFF_VIEWS=N  sets the number of random views (default 160)
// QV_ENGINE_DIFF_SEED=S   picks another set of them (default 1)
// e.g. QV_ENGINE_DIFF_VIEWS=20000 QV_ENGINE_DIFF_SEED=$RANDOM for a long manual run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/views.h"
#include "engine/fast_column.h"
#include "engine/picture.h"
#include "engine_support.h"

namespace {

using engine::kColumns;
using engine::kFirstColumn;
using engine::kRows;

struct Compared {
  long pixels = 0;
  long differing = 0;
  long extendedSteps = 0;
};

// Compares the given columns of one picture on every target; the first difference is
// reported with the view. Runs of consecutive columns (up to five) go to the fast path
// in one call, as the engines take them, so that lanes carry on into the next column.
void CompareColumns(const engine::Picture& pic, const std::vector<int>& columns, const std::string& what,
                    Compared& total) {
  constexpr size_t kRun = 5;
  for (size_t first = 0; first < columns.size();) {
    size_t count = 1;
    while (count < kRun && first + count < columns.size() && columns[first + count] == columns[first] + int(count))
      ++count;
    std::vector<int16_t> expected(count * kRows), got(count * kRows);
    for (size_t k = 0; k < count; ++k) engine::ReferenceColumn(pic, columns[first] + int(k), &expected[k * kRows]);
    for (int64_t target : engine::FastPathTargets()) {
      engine::UseFastPathTarget(target);
      engine::FastStats stats = engine::FastColumns(pic, columns[first], int(count), got.data());
      total.extendedSteps += stats.extendedSteps;
      for (size_t i = 0; i < got.size(); ++i) {
        ++total.pixels;
        if (got[i] != expected[i] && total.differing++ == 0)
          ADD_FAILURE() << what << ": " << engine::FastPathTargetName(target) << " column "
                        << columns[first] + int(i / kRows) << " row " << i % kRows + 35 << ": fast " << got[i]
                        << ", reference " << expected[i];
      }
    }
    first += count;
  }
  engine::UseFastPathTarget(0);
}

std::vector<int> AllColumns() {
  std::vector<int> all;
  for (int c = 0; c < kColumns; ++c) all.push_back(kFirstColumn + c);
  return all;
}

engine::Parameters Make(float x0, float x1, float y0, float y1, int detail, float px = 0, float py = 0) {
  engine::Parameters p;
  p.XStart = x0, p.XStop = x1, p.YStart = y0, p.YStop = y1;
  p.Detail = int16_t(detail);
  p.XPivot = px, p.YPivot = py;
  return p;
}

// One point everywhere: both edges equal on both axes.
engine::Parameters Point(float x, float y, int detail, float px = 0, float py = 0) {
  return Make(x, x, y, y, detail, px, py);
}

// One step as a careless fast path would take it: each right-hand side in double,
// then rounded to float.
bool NaiveStep(bool julia, float x, float y, float xPivot, float yPivot, float& zx, float& zy) {
  float x2 = float(double(zx) * zx), y2 = float(double(zy) * zy);
  double s = double(x2) + y2;
  if (julia ? !(s < 4.0) : !(s <= 4.0)) return false;
  if (julia) {
    float newZy = float(double(zx) * zy * 2.0 + yPivot);
    zx = float(double(x2) - y2 + xPivot);
    zy = newZy;
  } else {
    float t = float(double(zx) * zy);
    zx = float(double(x2) - y2 + x);
    zy = float(double(t) + t + y);
  }
  return true;
}

// 2 zx zy + yPivot rounded once to float, as a fused multiply-add gives it (worked out
// here, since the library's fma is not fused in every build): the product is exact in
// double, and the sum is s + e exactly (TwoSum). Where s is not a float midpoint, W and
// s round alike; where it is one, e says which way W lies.
float FusedZy(float zx, float zy, float yPivot) {
  const double p = 2.0 * double(zx) * double(zy), s = p + yPivot;
  const double bPart = s - p, e = (p - (s - bPart)) + (yPivot - bPart);
  const float f = float(s);
  const float other = double(f) < s ? std::nextafter(f, HUGE_VALF) : std::nextafter(f, -HUGE_VALF);
  const bool midpoint = (double(f) + double(other)) / 2 == s;
  if (!midpoint || e == 0) return f;
  return e > 0 ? std::max(f, other) : std::min(f, other);
}

// The count a careless fast path would give.
int NaiveCount(bool julia, float x, float y, float xPivot, float yPivot, int detail) {
  const int limit = std::min(detail, 770) - 1;
  float zx = julia ? x : 0.0f, zy = julia ? y : 0.0f;
  int n = 1;
  while (n <= limit && NaiveStep(julia, x, y, xPivot, yPivot, zx, zy)) ++n;
  return n;
}

TEST(EngineFastPath, KnownDoubleRoundingTrapsAreTakenInLongDouble) {
  // Points where evaluating in double and rounding to float stores something other
  // than the rule does, built by hand and, where needed, searched for until the
  // careless count really differs from the rule's (both counted here). The fast path
  // must agree with the reference on them and must have taken steps in long double.
  using enginetest::ExpectedCount;
  using enginetest::ExtendedReal;
  constexpr int kDetail = 770;

  // Julia zy = zx zy 2 + YPivot with zx zy 2 = -2^-24 (1 - 2^-36) and YPivot = 1 + 2^-23:
  // the exact value lies 2^-60 above the midpoint 1 + 2^-24. Double drops the 2^-60,
  // lands on the midpoint and ties down to 1; extended keeps it and rounds up.
  const float zx0 = std::ldexp(1.0f + 0x1p-18f, -13), zy0 = -std::ldexp(1.0f - 0x1p-18f, -12);
  const float tieY = 1.0f + 0x1p-23f;
  ASSERT_NE(float(ExtendedReal(zx0) * zy0 * 2 + tieY), float(double(zx0) * zy0 * 2 + tieY));
  float tieX = 2;
  for (float px = -1; px < 1 && tieX == 2; px += 0x1p-10f)
    if (NaiveCount(true, zx0, zy0, px, tieY, kDetail) != ExpectedCount(true, zx0, zy0, px, tieY, kDetail)) tieX = px;
  ASSERT_NE(tieX, 2.0f);

  // Julia zx = x2 - y2 + XPivot with x2 = 2^-26, y2 = 2^-60 and XPivot in [1/4, 1/2) with
  // an odd last bit: XPivot + 2^-26 is a midpoint, 2^-60 below it lost in double only.
  // (memcpy: the web build's library has no std::bit_cast)
  float oddX = 0.3f;
  uint32_t oddBits = 0;
  std::memcpy(&oddBits, &oddX, sizeof oddBits);
  oddBits |= 1u;
  std::memcpy(&oddX, &oddBits, sizeof oddX);
  const float startX = 0x1p-13f, startY = 0x1p-30f;
  ASSERT_NE(float(ExtendedReal(startX * startX) - ExtendedReal(startY * startY) + oddX),
            float(double(startX * startX) - double(startY * startY) + oddX));
  float oddPivotY = 0;
  for (float py = 0.4f; py < 0.7f && oddPivotY == 0; py += 0x1p-12f)
    if (NaiveCount(true, startX, startY, oddX, py, kDetail) != ExpectedCount(true, startX, startY, oddX, py, kDetail))
      oddPivotY = py;
  ASSERT_NE(oddPivotY, 0.0f);

  // Julia zy where one fused rounding of zx zy 2 + YPivot is not the rule's: with
  // zx zy 2 = -2^-24 (1 - 2^-46) and YPivot = 1 + 2^-23 the exact value lies 2^-70 above
  // the midpoint 1 + 2^-24. Extended rounds it onto the midpoint, which ties down to 1;
  // a fused multiply-add rounds it up. The product is small beside YPivot, where the
  // fast path must not fuse.
  const float fusedZx = std::ldexp(1.0f + 0x1p-23f, -13), fusedZy = -std::ldexp(1.0f - 0x1p-23f, -12);
  ASSERT_EQ(float(ExtendedReal(fusedZx) * fusedZy * ExtendedReal(2.0f) + tieY), 1.0f);
  ASSERT_EQ(std::fma(2 * fusedZx, fusedZy, tieY), tieY);
  // The rule's count, in the engines' own extended type, and the same with the first
  // step fused.
  auto ruleCount = [](float x, float y, float px, float py, int detail) {
    return int(engine::ReferencePixel(engine::PreparePicture(engine::SetKind::kJulia, engine::Colouring::kCyclic,
                                                             Point(x, y, detail, px, py)),
                                      x, y));
  };
  auto fusedCount = [&](float px) {
    const float x2 = fusedZx * fusedZx, y2 = fusedZy * fusedZy;
    const float newZy = std::fma(2 * fusedZx, fusedZy, tieY);
    const float newZx = float(ExtendedReal(x2) - y2 + px);
    return 1 + ruleCount(newZx, newZy, px, tieY, kDetail - 1);
  };
  float fusedX = 2;
  for (float px = -1; px < 1 && fusedX == 2; px += 0x1p-10f)
    if (fusedCount(px) != ruleCount(fusedZx, fusedZy, px, tieY, kDetail)) fusedX = px;
  ASSERT_NE(fusedX, 2.0f);

  // The same with y2 = 2^-60 x2: far below x2, yet not too small to decide the tie
  // (x2 = 2^-4, y2 = 2^-64; 2^-4 + XPivot is a midpoint for an odd XPivot in [7/16, 1/2)).
  const float farX = 0.25f, farY = 0x1p-32f;
  float farPivotX = 0, farPivotY = 0;
  for (float px = 0.4375f; px < 0.5f && farPivotY == 0; px = std::nextafter(px, 1.0f)) {
    if (float(ExtendedReal(farX * farX) - farY * farY + px) == float(double(farX * farX) - double(farY * farY) + px))
      continue;
    for (float py = -1; py < 1 && farPivotY == 0; py += 0x1p-8f)
      if (NaiveCount(true, farX, farY, px, py, kDetail) != ruleCount(farX, farY, px, py, kDetail))
        farPivotX = px, farPivotY = py;
  }
  ASSERT_NE(farPivotY, 0.0f);

  // Mandelbrot c = (-2, 2^-30): at the second test x2 = 4 and y2 = 2^-60; the sum
  // rounds to 4 in double (keeps iterating) but not in extended (escapes at n = 2).
  const float edgeY = 0x1p-30f;
  ASSERT_EQ(ExpectedCount(false, -2, edgeY, 0, 0, kDetail), 2);
  ASSERT_GT(NaiveCount(false, -2, edgeY, 0, 0, kDetail), 2);

  // Mandelbrot zx = x2 - y2 + x at the second step, y2 = 2^-60: a real x for which
  // x2 + x is a midpoint with an odd lower neighbour. (The count itself survives the
  // wrong step here; what matters is that the step is taken in long double.)
  float trapX = 0;
  for (float x = 0.3f; x < 0.6f && trapX == 0; x = std::nextafter(x, 1.0f))
    if (float(ExtendedReal(x * x) - ExtendedReal(edgeY * edgeY) + x) !=
        float(double(x * x) - double(edgeY * edgeY) + x))
      trapX = x;
  ASSERT_NE(trapX, 0.0f);

  // Julia zy below the normal floats, where they are the multiples of 2^-149: with
  // zy = m 2^-149 and zx = q 2^-37, zx zy 2 = q m 2^-185, and q m = 2^35 - 1 (mod 2^36)
  // puts the exact value 2^-185 below an odd multiple of 2^-150, a midpoint, once a
  // subnormal YPivot is added. Double (units of 2^-179 there) lands on the midpoint and
  // ties; extended keeps the 2^-185. Found by solving for q with m odd.
  float subZx = 0, subZy = 0, subPivotY = 0;
  for (uint64_t m = (1u << 22) + 1; m < (1u << 23) && subZx == 0; m += 2) {
    uint64_t inverse = m;  // of m modulo 2^36, by Newton's iteration
    for (int i = 0; i < 6; ++i) inverse *= 2 - m * inverse;
    const uint64_t q = (((1ull << 35) - 1) * inverse) & ((1ull << 36) - 1);
    if (q < (1u << 23) || q >= (1u << 24)) continue;
    const float zx = std::ldexp(float(q), -37), zy = std::ldexp(float(m), -149);
    for (uint32_t k = (1u << 22) + 1; k < (1u << 22) + 64 && subZx == 0; ++k) {
      const float py = std::ldexp(float(k), -149);
      if (float(ExtendedReal(zx) * zy * 2 + py) != float(double(zx) * zy * 2 + py))
        subZx = zx, subZy = zy, subPivotY = py;
    }
  }
  ASSERT_NE(subZx, 0.0f);
  ASSERT_LT(std::fabs(float(ExtendedReal(subZx) * subZy * 2 + subPivotY)), 0x1p-126f);

  struct Case {
    const char* what;
    engine::SetKind set;
    engine::Parameters p;
  };
  const Case cases[] = {
      {"Julia zy below the normal floats ties the wrong way in double", engine::SetKind::kJulia,
       Point(subZx, subZy, kDetail, -1, subPivotY)},
      {"Julia zy ties the wrong way in double", engine::SetKind::kJulia, Point(zx0, zy0, kDetail, tieX, tieY)},
      {"Julia zy rounds the wrong way fused", engine::SetKind::kJulia, Point(fusedZx, fusedZy, kDetail, fusedX, tieY)},
      {"Julia zx ties the wrong way in double", engine::SetKind::kJulia,
       Point(startX, startY, kDetail, oddX, oddPivotY)},
      {"Julia zx ties the wrong way in double, y2 far below x2", engine::SetKind::kJulia,
       Point(farX, farY, kDetail, farPivotX, farPivotY)},
      {"Mandelbrot x2 + y2 just above 4", engine::SetKind::kMandelbrot, Point(-2.0f, edgeY, kDetail)},
      {"Mandelbrot x2 - y2 + x ties the wrong way in double", engine::SetKind::kMandelbrot,
       Point(trapX, edgeY, kDetail)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const engine::Picture pic = engine::PreparePicture(c.set, engine::Colouring::kCyclic, c.p);
    Compared total;
    CompareColumns(pic, {kFirstColumn}, c.what, total);
    EXPECT_EQ(total.differing, 0);
    EXPECT_GT(total.extendedSteps, 0);
  }
}

// The careless step that stores something else than the rule at a trap.
enum TrapCareless { kInDouble, kFused };
struct Trap {
  const char* point;
  bool julia;
  float zx, zy;  // z before the step
  float cx, cy;  // c: Mandelbrot (x, y) of the pixel, Julia (XPivot, YPivot)
  TrapCareless careless = kInDouble;
};
// One step from each trap: a z (and c) where a careless evaluation in double stores
// another z than the rule, placed just across a threshold of the argument
// (engine/fast_argument.h, by its points) so that moving that threshold past its edge
// lets the careless value through (tools/fast-path-mutations.sh shows it does). Many
// such steps leave the count as it was (the orbit converges), so what is checked is
// the z each lane stores after the step, on every instruction set, in every lane.
// The values were found by search; the comment of each says what makes it a trap.
const Trap kTraps[] = {
    // Mandelbrot x2 = 4, y2 = 2^-60: 4 + 2^-60 > 4 in extended, 4 in float and double.
    {"3: x2 + y2 rounds to 4", false, -2.0f, 0x1p-30f, -2.0f, 0x1p-30f},
    // x2 just above 2, y2 = 17 2^-33 - 2^-52 (2^-29.9 x2, inside the gap of 4e
    // made 2^-30 and the floor of 4a made 2^-31); c = m - x2 + 17 2^-33 for a float
    // midpoint m. W = m + 2^-52 exactly, rounded up by the rule; in double x2 - y2
    // ties down, lands on m exactly and ties to the even float below. Its double
    // value is a midpoint, which the window of 4d and the interval of 4f must see.
    {"4a 4d 4e 4f: zx lands on a midpoint, squares 2^-29.9 apart", true, 0x1.6a0a52p+0f, 0x1.752e5p-15f,
     0x1.001044p-11f, 0},
    {"4a 4d 4e 4f: the same in Mandelbrot", false, 0x1.6a0a52p+0f, 0x1.752e5p-15f, 0x1.001044p-11f, 0},
    // x2 + c is a float midpoint m and y2 = 2^-65 x2 (past the negligible bound of 4b
    // made 2^-64): the rule keeps m - y2 and rounds down, double drops y2 and ties up.
    // 2 |e1| + |e2| = 2 y2 is just too large for 4g made 2^-63 to settle it.
    {"4b 4g: y2 2^-65 x2 is not negligible", true, 0x1.6921e8p+0f, 0x1.000008p-32f, -0x1.ffffe8p-3f, 0},
    {"4b 4g: the same in Mandelbrot", false, 0x1.6921e8p+0f, 0x1.000008p-32f, -0x1.ffffe8p-3f, 0},
    // At the negligible bound's edge: x2 = 4 - 2^-21 and y2 = 2^-63 (1 + 2^-23), just
    // over half a 64-bit unit of x2, so x2 / y2 = 2^65 (1 - 2^-22): x2 - y2 rounds
    // below x2 in extended, and the midpoint x2 + c is then left downwards; double drops
    // y2 and ties up. Caught by 4b made 2^65 (1 - 2^-22), the first step past 2^65.
    {"4b: y2 a hair over half a 64-bit unit of x2", true, 0x1.fffffep+0f, 0x1.6a09e8p-32f, -0x1.7ffff4p-1f, 0},
    {"4b: the same in Mandelbrot", false, 0x1.fffffep+0f, 0x1.6a09e8p-32f, -0x1.7ffff4p-1f, 0},
    // At the settled bound's edge: x2 = 2^-24, y2 = 2^-64 (1 + 2^-22), c the odd float
    // 2 - 2^-23: Dd is the midpoint m = 2 - 2^-24 with e2 = 2^-64 and e1 = 2^-86, so
    // 2 |e1| + |e2| is just over 2^-65 |m|. The rule's sum lies 2^-86 past half a
    // 64-bit unit below m and rounds down; narrowing m ties up to 2. Caught by 4g made
    // 2^-65 (1 + 2^-20).
    {"4g: 2 |e1| + |e2| a hair over 2^-65 |m|", true, 0x1p-12f, 0x1.000002p-32f, 0x1.fffffep+0f, 0},
    {"4g: the same in Mandelbrot", false, 0x1p-12f, 0x1.000002p-32f, 0x1.fffffep+0f, 0},
    // Past the ratio's edge: c = -x2 (x2 = 2 + 2^-22) and y2 an odd float just below
    // 2^-28, so that x2 - y2, rounded to the double grid of 2^-51, loses y2's last bit:
    // Dd = -rnd53(y2) is the neighbouring float, 2^29 (1 + 2^-11.5) below |ad|. Caught
    // by 4d made 2^29 (1 + 2^-11).
    {"4d: zx cancels, |ad| just over 2^29 |Dd|", true, 0x1.6a09e8p+0f, 0x1.ffe95ep-15f, -0x1.000002p+1f, 0},
    {"4d: the same in Mandelbrot", false, 0x1.6a09e8p+0f, 0x1.ffe95ep-15f, -0x1.000002p+1f, 0},
    // c = -x2, so zx = -y2 exactly; y2 is an odd multiple of 2^-54 that x2 - y2
    // rounded in double loses: |ad| is 2^31 |Dd|, past the ratio of 4d made 2^32.
    {"4d: zx cancels, |ad| 2^31 |Dd|", true, 0x1.19999ap+0f, 0x1.700002p-16f, -0x1.35c29p+0f, 0},
    {"4d: the same in Mandelbrot", false, 0x1.19999ap+0f, 0x1.700002p-16f, -0x1.35c29p+0f, 0},
    // 2 zx zy = -2^-24 (1 - 2^-36), YPivot = 1 + 2^-23: the exact zy lies 2^-60 above
    // the midpoint 1 + 2^-24; double lands on it and ties down (the mask of 4e).
    {"4e: zy lands on a midpoint in double", true, 0x1.00004p-13f, -0x1.ffff8p-13f, 0, 0x1.000002p+0f},
    // zy below the normal floats: 2 zx zy + YPivot lies 2^-185 below an odd multiple
    // of 2^-150, a midpoint there, which double lands on; |YPivot| = 2^-127 is under
    // the bound of 4e made 2^-128 and under the least normal float made 2^-128.
    {"4e: zy lands on a midpoint below the normal floats", true, 0x1.5497eap-14f, 0x1.00de8cp-127f, -1,
     0x1.000008p-127f},
    // 2 zx zy = 2^-16.09 YPivot, YPivot = 1: the exact zy lies 2^-64 from a midpoint,
    // so it needs 65 bits; extended ties onto the midpoint, one fused rounding does
    // not. Fused only when the product is at least 2^-17 YPivot (4c's scale made so).
    {"4c: zy must not be fused, product 2^-16.09 YPivot", true, 0x1.e4be32p+0f, 0x1.fd1a52p-19f, 0, 0x1p+0f, kFused},
    // 2 zx zy in [2, 4) and YPivot = 2^-40.42: the exact zy spans 66 bits and lies
    // within 2^-63 of a midpoint, which extended rounds onto and a fused rounding
    // passes by. Fused only when |YPivot| >= 2^-41 (4c's least pivot made so).
    {"4c: zy must not be fused, YPivot 2^-40.42", true, 0x1.333338p+0f, 0x1.1fffecp+0f, 0, 0x1.7ffffcp-41f, kFused},
};

TEST(EngineFastPath, EachThresholdOfTheArgumentHoldsItsTrap) {
  for (const Trap& t : kTraps) {
    SCOPED_TRACE(t.point);
    float wantZx = t.zx, wantZy = t.zy, naiveZx = t.zx, naiveZy = t.zy;
    const float x = t.julia ? 0.0f : t.cx, y = t.julia ? 0.0f : t.cy;
    const float xPivot = t.julia ? t.cx : 0.0f, yPivot = t.julia ? t.cy : 0.0f;
    const bool wantPassed = enginetest::ExpectedStep(t.julia, x, y, xPivot, yPivot, wantZx, wantZy);
    bool naivePassed = NaiveStep(t.julia, x, y, xPivot, yPivot, naiveZx, naiveZy);
    if (t.careless == kFused) naiveZy = FusedZy(t.zx, t.zy, yPivot);
    // A trap: the careless step stores something else.
    ASSERT_TRUE(naivePassed != wantPassed || naiveZx != wantZx || naiveZy != wantZy);
    const engine::Picture pic = engine::PreparePicture(t.julia ? engine::SetKind::kJulia : engine::SetKind::kMandelbrot,
                                                       engine::Colouring::kCyclic, Point(x, y, 770, xPivot, yPivot));
    for (int64_t target : engine::FastPathTargets()) {
      engine::UseFastPathTarget(target);
      const std::vector<engine::FastStepLane> lanes = engine::FastStep(pic, x, y, t.zx, t.zy);
      int wrong = 0;
      for (const engine::FastStepLane& lane : lanes)
        wrong += lane.passed != wantPassed || (wantPassed && (lane.zx != wantZx || lane.zy != wantZy));
      EXPECT_EQ(wrong, 0) << "on " << engine::FastPathTargetName(target) << ": lane 0 stored " << lanes[0].zx << ", "
                          << lanes[0].zy << (lanes[0].passed ? "" : " (failed)") << ", the rule " << wantZx << ", "
                          << wantZy << (wantPassed ? "" : " (failed)");
    }
    engine::UseFastPathTarget(0);
  }
}

TEST(EngineFastPath, EachLaneStepsFromItsOwnStart) {
  // The traps again, but a vector's lanes each from a start of its own: traps beside
  // lanes that need no second look, lanes that fail their test and idle NaN lanes, in
  // every arrangement by rotation, so that a lane's doubt is its own and a choice made
  // for the whole vector holds in every lane. Mandelbrot lanes carry their own c; the
  // Julia lanes of one picture share its pivots, so each Julia trap gets a picture.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto check = [](const engine::Picture& pic, bool julia, const std::vector<engine::FastStepStart>& starts) {
    const float xPivot = julia ? pic.XPivot : 0.0f, yPivot = julia ? pic.YPivot : 0.0f;
    for (int64_t target : engine::FastPathTargets()) {
      engine::UseFastPathTarget(target);
      for (size_t r = 0; r < starts.size(); ++r) {
        std::vector<engine::FastStepStart> rotated(starts.begin() + long(r), starts.end());
        rotated.insert(rotated.end(), starts.begin(), starts.begin() + long(r));
        const std::vector<engine::FastStepLane> lanes = engine::FastStep(pic, rotated);
        for (size_t i = 0; i < lanes.size(); ++i) {
          const engine::FastStepStart& s = rotated[i % rotated.size()];
          float zx = s.zx, zy = s.zy;
          const bool passed = enginetest::ExpectedStep(julia, s.x, s.y, xPivot, yPivot, zx, zy);
          const engine::FastStepLane& got = lanes[i];
          EXPECT_TRUE(got.passed == passed && (!passed || (got.zx == zx && got.zy == zy)))
              << "on " << engine::FastPathTargetName(target) << ", rotation " << r << ", lane " << i << " from z "
              << s.zx << ", " << s.zy << ": stored " << got.zx << ", " << got.zy << (got.passed ? "" : " (failed)")
              << ", the rule " << zx << ", " << zy << (passed ? "" : " (failed)");
        }
      }
    }
    engine::UseFastPathTarget(0);
  };
  // Mandelbrot: every trap in one vector, each with its c, between plain lanes.
  std::vector<engine::FastStepStart> mandelbrot;
  for (const Trap& t : kTraps) {
    if (t.julia) continue;
    mandelbrot.push_back({t.cx, t.cy, t.zx, t.zy});
    mandelbrot.push_back({0.25f, 0.5f, 0.1f, -0.2f});  // no second look
  }
  mandelbrot.push_back({0.3f, 0.1f, 3.0f, 0.0f});  // fails its test
  mandelbrot.push_back({nan, nan, nan, nan});      // idle
  {
    SCOPED_TRACE("Mandelbrot");
    check(engine::PreparePicture(engine::SetKind::kMandelbrot, engine::Colouring::kCyclic, Point(0, 0, 770)), false,
          mandelbrot);
  }
  for (const Trap& t : kTraps) {
    if (!t.julia) continue;
    SCOPED_TRACE(t.point);
    const std::vector<engine::FastStepStart> julia = {{0, 0, t.zx, t.zy}, {0, 0, 0.1f, -0.2f}, {0, 0, -t.zx, t.zy},
                                                      {0, 0, 1.5f, 1.5f}, {0, 0, nan, nan},    {0, 0, t.zx, t.zy},
                                                      {0, 0, 0.5f, 0.25f}};
    check(engine::PreparePicture(engine::SetKind::kJulia, engine::Colouring::kCyclic, Point(0, 0, 770, t.cx, t.cy)),
          true, julia);
  }
}

// The Julia step with one right-hand side evaluated carelessly, the rest as the rule.
enum class CarelessStep { kZyInDouble, kZyFused, kZxInDouble };

int CarelessJuliaCount(CarelessStep how, float x, float y, float xPivot, float yPivot, int detail) {
  const int limit = std::min(detail, 770) - 1;
  float zx = x, zy = y;
  int n = 1;
  for (; n <= limit; ++n) {
    float ruleZx = zx, ruleZy = zy;
    if (!enginetest::ExpectedStep(true, 0, 0, xPivot, yPivot, ruleZx, ruleZy)) break;
    const float x2 = zx * zx, y2 = zy * zy;  // exact products, rounded once
    if (how == CarelessStep::kZyInDouble) ruleZy = float(double(zx) * zy * 2.0 + yPivot);
    if (how == CarelessStep::kZyFused) ruleZy = FusedZy(zx, zy, yPivot);
    if (how == CarelessStep::kZxInDouble) ruleZx = float(double(x2) - y2 + xPivot);
    zx = ruleZx, zy = ruleZy;
  }
  return n;
}

TEST(EngineFastPath, PlantedViewsCountAsTheRuleWhereACarelessStepWouldNot) {
  // Random views almost never meet a rounding trap of the Julia zx or zy, and one
  // wrong unit rarely changes a count. These views are planted on traps: the first
  // step of their starts is one, and the pivot is scanned until the next test passes
  // under the rule and fails under the careless step, or the other way round, so that
  // every count at every detail from 3 on differs between the two. The fast path must
  // give the rule's counts on them, having taken those steps in long double.
  using enginetest::ExpectedCount;
  const int kDetails[] = {3, 4, 5, 6, 7, 8, 9, 770};
  // Odd floats near 1.9: a square near 3.61, and one unit less changes it by two
  // units of the squares there, enough to move x2 + y2 across 4 at the next test.
  auto odd = [](float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    bits |= 1u;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  const float oddY = odd(1.9f), oddX = odd(1.9f);
  // The first pivot from `from` on, float by float, for which the careless count of
  // the start differs from the rule's at detail 3; 0 when none within `steps` floats.
  auto scan = [](CarelessStep how, float x, float y, float from, int steps, bool scanX, float other) {
    for (float p = from; steps-- > 0; p = std::nextafter(p, HUGE_VALF)) {
      const float px = scanX ? p : other, py = scanX ? other : p;
      if (CarelessJuliaCount(how, x, y, px, py, 3) != ExpectedCount(true, x, y, px, py, 3)) return p;
    }
    return 0.0f;
  };
  struct Planted {
    const char* what;
    CarelessStep careless;
    engine::Parameters p;
  };
  std::vector<Planted> planted;
  // zy = 2 zx zy + YPivot with 2 zx zy = -2^-24 (1 - 2^-36) and YPivot odd: 2^-60 above
  // the midpoint below YPivot; double lands on it and ties down to the even float, the
  // rule rounds up to YPivot. The next zx is about XPivot, scanned near 0.6245 so that
  // x2 + y2 at the second test is near 4.
  {
    const float zx = std::ldexp(1.0f + 0x1p-18f, -13), zy = -std::ldexp(1.0f - 0x1p-18f, -12);
    const float px = scan(CarelessStep::kZyInDouble, zx, zy, 0.6244f, 1 << 12, true, oddY);
    ASSERT_NE(px, 0.0f);
    planted.push_back({"zy in double", CarelessStep::kZyInDouble, Point(zx, zy, 3, px, oddY)});
  }
  // 2 zx zy = -2^-24 (1 - 2^-46): 2^-70 above the midpoint, so extended lands on it and
  // ties down, while one fused rounding goes up to YPivot.
  {
    const float zx = std::ldexp(1.0f + 0x1p-23f, -13), zy = -std::ldexp(1.0f - 0x1p-23f, -12);
    const float px = scan(CarelessStep::kZyFused, zx, zy, 0.6244f, 1 << 12, true, oddY);
    ASSERT_NE(px, 0.0f);
    planted.push_back({"zy fused", CarelessStep::kZyFused, Point(zx, zy, 3, px, oddY)});
  }
  // zx = x2 - y2 + XPivot with x2 = 2^-24 and XPivot odd: x2 + XPivot
  // is a midpoint, and every y2 from just over 2^-64 to 2^-53 makes the rule round
  // down where double drops y2 and ties up. The view is one column of rows with
  // |y| <= 2^-29, most of them such traps, a different start in each lane, the rest
  // (|y| <= 2^-32) not. YPivot is scanned near 0.6245, where x2 + y2 is near 4 next.
  {
    const float zx = 0x1p-12f, y = 0x1p-29f;
    const float py = scan(CarelessStep::kZxInDouble, zx, -y, 0.6244f, 1 << 12, false, oddX);
    ASSERT_NE(py, 0.0f);
    planted.push_back({"zx in double", CarelessStep::kZxInDouble, Make(zx, zx, -y, y, 3, oddX, py)});
  }
  for (const Planted& v : planted) {
    for (int detail : kDetails) {
      SCOPED_TRACE(std::string(v.what) + ", detail " + std::to_string(detail));
      engine::Parameters p = v.p;
      p.Detail = int16_t(detail);
      const engine::Picture pic = engine::PreparePicture(engine::SetKind::kJulia, engine::Colouring::kCyclic, p);
      // The view is count-sensitive: the careless counts differ from the rule's
      // (every pixel of a point; most rows of the column).
      int carelessDiffering = 0;
      for (int r = 0; r < kRows; ++r) {
        const float x = engine::ColumnX(pic, kFirstColumn), y = pic.RowTable[r];
        carelessDiffering += CarelessJuliaCount(v.careless, x, y, p.XPivot, p.YPivot, detail) !=
                             ExpectedCount(true, x, y, p.XPivot, p.YPivot, detail);
      }
      EXPECT_GT(carelessDiffering, kRows / 2);
      Compared total;
      CompareColumns(pic, {kFirstColumn, kFirstColumn + 1, kFirstColumn + 2, kFirstColumn + kColumns - 1}, v.what,
                     total);
      EXPECT_EQ(total.differing, 0);
      EXPECT_GT(total.extendedSteps, 0);
    }
  }
}

TEST(EngineFastPath, TheBenchmarkViewsAgreeEverywhere) {
  for (const bench::View& v : bench::kViews) {
    SCOPED_TRACE(v.name);
    Compared total;
    CompareColumns(bench::PictureOf(v), AllColumns(), v.name, total);
    EXPECT_EQ(total.differing, 0);
    EXPECT_EQ(total.pixels, long(kColumns) * kRows * long(engine::FastPathTargets().size()));
  }
}

// The step n (2 ..) at which the rule's orbit first comes back to a z it held before,
// with the test before it passed; 0 when it escapes or reaches the limit first. Worked
// out here by remembering every z of the orbit.
int FirstRepeat(bool julia, float x, float y, float xPivot, float yPivot, int detail) {
  using enginetest::ExtendedReal;
  const int limit = std::min(detail, 770) - 1;
  float zx = julia ? x : 0.0f, zy = julia ? y : 0.0f;
  std::map<std::pair<float, float>, int> seen;
  for (int n = 1; n <= limit; ++n) {
    if (!seen.emplace(std::make_pair(zx + 0.0f, zy + 0.0f), n).second) return n;  // + 0: one zero
    const float x2 = float(ExtendedReal(zx) * zx), y2 = float(ExtendedReal(zy) * zy);
    const ExtendedReal s = ExtendedReal(x2) + y2;
    if (julia ? !(s < ExtendedReal(4.0f)) : !(s <= ExtendedReal(4.0f))) return 0;
    const float t = float(ExtendedReal(zx) * zy);
    const float newZy = julia ? float(ExtendedReal(zx) * zy * 2 + yPivot) : float(ExtendedReal(t) + t + y);
    zx = float(ExtendedReal(x2) - y2 + (julia ? xPivot : x));
    zy = newZy;
  }
  return 0;
}

TEST(EngineFastPath, OrbitsThatRepeatEndAtTheDetailAndNoOtherDoes) {
  // Each case is one point everywhere. An orbit that repeats before the limit must be
  // found repeating on every target, with the count of a point that never escapes;
  // one that comes close again and again without repeating must run its course.
  constexpr int kDetail = 770;
  struct Case {
    const char* what;
    bool julia;
    float x, y, xPivot, yPivot;
    bool repeats;
  };
  const Case cases[] = {
      {"the fixed point 0", false, 0, 0, 0, 0, true},
      {"a cycle of period 2", false, -1, 0, 0, 0, true},
      {"a cycle of period 3 off the axis", false, -0.1225f, 0.7449f, 0, 0, true},
      {"a cycle of period 4", false, -1.3107f, 0, 0, 0, true},
      {"a cycle of period 3 reached after 40 steps", false, -1.76f, 0, 0, 0, true},
      {"a cycle of period 16 reached after 280 steps", false, 0.3f, 0.5f, 0, 0, true},
      {"a fixed point reached after about 480 steps", false, 0.2499f, 0, 0, 0, true},
      {"the fixed point 2 with x2 + y2 = 4 each step", false, -2, 0, 0, 0, true},
      {"a fixed point 1e-20 off the axis", false, -0.05f, 1e-20f, 0, 0, true},
      {"a Julia cycle of period 2", true, 0.3f, 0.1f, -1, 0, true},
      {"a Julia cycle with zy subnormal", true, 0.5f, 0, -1, 1e-38f, true},
      {"the cusp: creeping towards 1/2", false, 0.25f, 0, 0, 0, false},
      {"the neck at -3/4", false, -0.75f, 0, 0, 0, false},
      {"near the neck, slowly turning", false, -0.74f, 0.01f, 0, 0, false},
      {"the period-doubling limit", false, -1.401155f, 0, 0, 0, false},
      {"past the cusp: escapes after 312 steps", false, 0.2501f, 0, 0, 0, false},
      {"past the neck: escapes after 315 steps", false, -0.75f, 0.01f, 0, 0, false},
      {"Julia dust: escapes after 535 steps", true, 0.1f, 0.1f, 0.285f, 0.013f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int repeatsAt = FirstRepeat(c.julia, c.x, c.y, c.xPivot, c.yPivot, kDetail);
    ASSERT_EQ(repeatsAt > 0, c.repeats) << "repeats at step " << repeatsAt;
    const int expected = enginetest::ExpectedCount(c.julia, c.x, c.y, c.xPivot, c.yPivot, kDetail);
    if (c.repeats) {
      ASSERT_EQ(expected, kDetail);
    }
    const engine::Picture pic = engine::PreparePicture(c.julia ? engine::SetKind::kJulia : engine::SetKind::kMandelbrot,
                                                       engine::Colouring::kCyclic,
                                                       Point(c.x, c.y, kDetail, c.xPivot, c.yPivot));
    for (int64_t target : engine::FastPathTargets()) {
      SCOPED_TRACE(engine::FastPathTargetName(target));
      engine::UseFastPathTarget(target);
      int16_t got[kRows];
      const engine::FastStats stats = engine::FastColumns(pic, kFirstColumn, 1, got);
      EXPECT_EQ(std::count(got, got + kRows, int16_t(expected)), kRows);
      EXPECT_EQ(stats.cyclePixels, c.repeats ? kRows : 0);
    }
    engine::UseFastPathTarget(0);
  }
}

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// A random view of one of the kinds the fast path must not get wrong.
struct RandomView {
  std::string what;
  engine::SetKind set;
  engine::Parameters p;
};

RandomView MakeRandomView(std::mt19937_64& rng) {
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto chance = [&](double p) { return uniform(0, 1) < p; };
  RandomView v;
  v.set = chance(0.5) ? engine::SetKind::kJulia : engine::SetKind::kMandelbrot;
  const bool julia = v.set == engine::SetKind::kJulia;
  int detail = int(uniform(-5, 1001));
  if (chance(0.3)) detail = std::min(detail, 60);  // many quick views too
  double cx = uniform(-2, 1), cy = uniform(-1.5, 1.5), w = uniform(0.01, 4), hgt = w * 290 / 390;
  double px = uniform(-1.5, 1), py = uniform(-1.2, 1.2);
  const int kind = int(uniform(0, 8));
  switch (kind) {
    case 0: v.what = "random"; break;
    case 1: {
      // A small window on the boundary: a point whose count is neither tiny nor the
      // limit, then a window of 1e-7 to 1e-3 around it.
      v.what = "boundary";
      for (int tries = 0; tries < 200; ++tries) {
        engine::Picture probe = engine::PreparePicture(v.set, engine::Colouring::kBanded,
                                                       Make(0, 0, 0, 0, 300, float(px), float(py)));
        int n = engine::ReferencePixel(probe, float(cx), float(cy));
        if (n > 30 && n < 300) break;
        cx = uniform(-2, 1), cy = uniform(-1.5, 1.5);
      }
      w = std::pow(10.0, uniform(-7, -3)), hgt = w * uniform(0.3, 1.5);
      break;
    }
    case 2:
      // Huge coordinates: squares beyond the single range, or infinities from the start.
      v.what = "huge";
      cx = std::pow(10.0, uniform(15, 38)) * (chance(0.5) ? -1 : 1);
      cy = std::pow(10.0, uniform(0, 38)) * (chance(0.5) ? -1 : 1);
      w = std::fabs(cx) * uniform(0.01, 1.5), hgt = std::fabs(cy) * uniform(0.01, 2.5);
      if (chance(0.3)) px = std::pow(10.0, uniform(15, 38)), py = -px;
      break;
    case 3:
      v.what = "zero width";
      if (chance(0.7)) w = 0;
      if (chance(0.7)) hgt = 0;
      break;
    case 4:
      v.what = "mirrored";
      w = -w;
      if (chance(0.5)) hgt = -hgt;
      break;
    case 5:
      // Tiny values, down to the subnormal floats.
      v.what = "tiny";
      cx = std::pow(10.0, uniform(-45, -20)), cy = std::pow(10.0, uniform(-45, -20)) * (chance(0.5) ? -1 : 1);
      w = cx * uniform(0, 3), hgt = std::fabs(cy) * uniform(0, 3);
      if (chance(0.5)) px = py = 0;
      break;
    case 7:
      // Hugging the real axis, and Julia constants below the normal floats.
      v.what = "near axis";
      cy = std::pow(10.0, uniform(-44, -8)) * (chance(0.5) ? -1 : 1);
      hgt = std::fabs(cy) * uniform(0, 3);
      if (chance(0.5)) py = std::pow(10.0, uniform(-44, -36)) * (chance(0.5) ? -1 : 1);
      break;
    default:
      // Special constants: on the axes, at the cusp, the tip, zero.
      v.what = "special";
      {
        const double pivots[][2] = {{0, 0}, {-2, 0}, {0.25, 0}, {-0.75, 0}, {0, 1}, {-1, 0}, {0.3, 0}};
        const auto& pick = pivots[size_t(uniform(0, 7)) % 7];
        px = pick[0], py = pick[1];
        if (!julia) cx = pick[0], cy = pick[1], w = uniform(0, 0.01), hgt = w;
      }
      break;
  }
  v.p = Make(float(cx - w / 2), float(cx + w / 2), float(cy - hgt / 2), float(cy + hgt / 2), detail, float(px),
             float(py));
  if (kind == 2 && chance(0.2)) v.p.XStart = -std::numeric_limits<float>::infinity();
  char text[256];
  std::snprintf(text, sizeof text, "%s %c view x %.9g .. %.9g, y %.9g .. %.9g, detail %d, pivot %.9g, %.9g",
                v.what.c_str(), julia ? 'J' : 'M', v.p.XStart, v.p.XStop, v.p.YStart, v.p.YStop, detail, v.p.XPivot,
                v.p.YPivot);
  v.what = text;
  return v;
}

TEST(EngineFastPath, RandomViewsAgreeWithTheReference) {
  const long views = EnvNumber("QV_ENGINE_DIFF_VIEWS", 160);
  std::mt19937_64 rng(uint64_t(EnvNumber("QV_ENGINE_DIFF_SEED", 1)));
  Compared total;
  for (long i = 0; i < views; ++i) {
    const RandomView v = MakeRandomView(rng);
    // Both edge columns, and some between.
    std::vector<int> columns = {kFirstColumn, kFirstColumn + kColumns - 1};
    for (int k = 0; k < 4; ++k) columns.push_back(kFirstColumn + int(rng() % kColumns));
    // And a run of three taken in one call.
    const int run = kFirstColumn + int(rng() % (kColumns - 2));
    for (int k = 0; k < 3; ++k) columns.push_back(run + k);
    const long before = total.differing;
    CompareColumns(engine::PreparePicture(v.set, engine::Colouring::kCyclic, v.p), columns, v.what, total);
    if (total.differing != before) break;
  }
  EXPECT_EQ(total.differing, 0);
  std::printf("%ld views, %ld pixel comparisons, %ld lane steps taken in long double\n", views, total.pixels,
              total.extendedSteps);
}

}  // namespace
