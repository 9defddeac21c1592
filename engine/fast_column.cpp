// The fast path. Compiled once per instruction set through Highway's foreach_target,
// its headers only (the library's load-time work stays out of every engine's start);
// FastColumns picks the best set the processor and the system support when first called.
//
// Why the counts equal the reference loop's
// ------------------------------------------
// The reference keeps every value as a float and evaluates each right-hand side with
// a 64-bit significand ("extended"), rounding once when storing. Here each SIMD lane
// carries one pixel's floats; a step is computed in float and double arithmetic
// wherever that is shown below to store the very same floats and to take the very
// same decision, and otherwise that step of those lanes is done by the reference's
// own step function in long double. By induction over the steps every live lane then
// holds the reference's zx, zy and n, and leaves the loop at the reference's count.
// Write rnd24, rnd53, rnd64 for rounding to nearest (ties to even) to 24, 53 and 64
// significant bits; "midpoint" for a number halfway between two adjacent floats.
//
// 1. Squares and products of two floats (x2, y2, and t in Mandelbrot): the exact
//    product has at most 48 bits, so extended holds it exactly and the reference stores
//    rnd24 of the exact product, which is what IEEE float multiplication returns,
//    overflow to infinity and subnormals included. Done in float.
//
// 2. The Mandelbrot update zy = t + t + y: t + t is exact (|t| <= 4 after a passed
//    test), and rounding the exact sum of two 24-bit numbers to 64 bits and then to 24
//    gives the correctly rounded sum (double rounding is harmless for one addition when
//    the wider format has at least 2 x 24 + 2 bits). Float addition returns that
//    correctly rounded sum. Done in float.
//
// 3. The tests. Let s = x2 + y2 exactly (x2, y2 >= 0 floats, say x2 >= y2).
//    Julia, s < 4: if s >= 4 every rounding of s is >= 4. If s < 4 then 4 - s >= 2^-46
//    (when x2 < 2, s <= 4 - 2^-22; when 2 <= x2 < 4, x2 <= 4 - 2^-22 and either
//    y2 >= 2^-23, making s a multiple of 2^-46, or 4 - s > 2^-23), which rounding to 64
//    bits cannot close. So the extended test is the exact comparison.
//    Mandelbrot, s <= 4: the extended test is the exact comparison too, except when
//    x2 = 4 (or y2 = 4) and the other square is at most 2^-62: then 4 + y2 rounds to 4
//    and the reference keeps iterating. (If 2 < x2 < 4 and s > 4, s - 4 is a multiple
//    of 2^-45, which survives rounding to 64 bits.)
//    Here the sum is rounded to float, sf = rnd24(s). If sf < 4 then s < 4; if sf > 4
//    then s > 4 + 2^-22. Either way the float comparison is the exact comparison and
//    the reference's. sf = 4 (which includes the exception) sends the step to long
//    double. NaN and infinity fail every comparison in every format alike.
//
// 4. The updates with a wider value: zx = x2 - y2 + c (c = x, or XPivot) and, in the
//    Julia engines, zy = zx * zy * 2 + YPivot. Let W be the exact value of the right side.
//    The reference stores rnd24(E) with E its extended evaluation; the lanes compute Dd
//    in double and store rnd24(Dd).
//    Lemma: for q in {53, 64}, rnd24(rnd_q(W)) differs from rnd24(W) only when rnd_q(W)
//    is a midpoint different from W. (Every midpoint lies on the q-bit grid; rounding to
//    nearest cannot step over a grid point, so W and rnd_q(W) lie on one side of every
//    midpoint except one that rnd_q(W) lands on.) And when rnd64(W) is a midpoint m
//    other than W, then |W - m| is below half a 64-bit unit of m, far below half a
//    53-bit unit, so rnd53(W) = m as well.
//    a) One rounding each way: the Julia zy, whose product p = 2 zx zy is exact in both
//       formats (E = rnd64(W), Dd = rnd53(W)); and zx when a = x2 - y2 is exact in
//       double (and so in extended), which holds when the two squares are within a
//       factor 2^28 of each other (their difference then spans at most 53 bits) or one
//       of them is 0. By the lemma, when Dd is not a midpoint neither rounding landed
//       on one, and rnd24(Dd) = rnd24(W) = rnd24(E). When Dd is a midpoint but the
//       double addition was exact, Dd = W = E and all round the same value. Only an
//       inexact landing on a midpoint sends the step to long double (exactness is
//       asked only once some lane is on a midpoint).
//       A double of magnitude at least 2^-126 is a midpoint exactly when the low 29
//       bits of its significand are 1 followed by 28 zeros (the overflow threshold
//       2^128 - 2^103 included). Below 2^-126 the floats are the multiples of 2^-149
//       and the midpoints the odd multiples of 2^-150, which both the double and the
//       extended grids there hold, so the lemma stands as it is; the test is then
//       whether Dd 2^149 lies halfway between two integers. For zx no test is needed
//       there: W is then a multiple of 2^-149 below 2^-126, exact in double. For the
//       Julia zy, whose zy stays subnormal on some views for the whole orbit, the
//       test is made (rounding to float there is rounding to a multiple of 2^-149,
//       ties to even, in every format alike).
//    b) zx when x2 - y2 may be inexact in double: both sides round twice. With
//       ad = rnd53(x2 - y2), |Dd - W| <= 2^-53 (|ad| + |Dd|) and |E - W| <= 2^-64
//       (|x2 - y2| + |E|), so |Dd - E| < 2^-52.9 (|ad| + |Dd|). Taking the bound as
//       2^-50 (|ad| + |Dd|) also absorbs the roundings of lo = Dd - bound and
//       hi = Dd + bound themselves. Rounding to float is monotonic: where lo and hi
//       round to one float, so do E and Dd, which lie between; otherwise the step goes
//       to long double. This also covers subnormal results, infinities and NaN (a NaN
//       compares unequal and goes to long double).
//    c) Views hugging the real axis make y2 tiny beside x2, and Dd is then often a
//       midpoint m that the interval of b) straddles. The reference stores rnd24(E)
//       with E = rnd64(rnd64(x2 - y2) + c). With e1 = (x2 - y2) - ad and
//       e2 = (ad + c) - Dd, both exact by TwoSum, W - Dd = e1 + e2. The first
//       extended rounding moves x2 - y2 by at most |e1|, since ad is itself one of
//       the values it may round to; so |rnd64(x2 - y2) + c - m| <= 2 |e1| + |e2|.
//       When that sum, computed in double, is at most 2^-66 |m|, the true one is
//       below 2^-65 |m|, less than half a 64-bit unit of m: E = m, and the reference
//       stores m rounded to even, as narrowing Dd = m does. Such lanes are not in doubt.
//       Where e1 = 0 (x2 - y2 exact in double, so in extended) point 4a applies as
//       it stands: doubt only for a midpoint with e2 != 0.
//    d) Most steps need no test at all: when x2, y2 and |c| lie within a factor 2^27
//       of each other, W is a multiple of 2^(e - 23), 2^e being the smallest of the
//       three's leading powers of two (every float is a multiple of 2^-23 times its
//       leading power, subnormals included), and |W| <= max(x2, y2) + |c| < 2^(e + 29),
//       so W has at most 52 significant bits: x2 - y2 and W are exact in double and in
//       extended, and Dd = E = W. The factor is tested with one comparison a step:
//       a lane that passes its test without doubt has x2 + y2 < 4 exactly (point 3),
//       so both squares are below M = max(4, |c|); each lane holds the floor
//       F = M 2^-27 (exact: M >= 4), and when the smaller square is at least F and
//       |c| >= F too, all three lie in [F, M]. Where |c| < F, c is not finite, or c
//       is 0, F is infinity and the step takes the tests of a), b) and c); so do
//       squares below F, zeros and NaN among them.
//    e) The Julia zy without double. W = P + YPivot with P = 2 zx zy exact in 48 bits.
//       YPivot = 0: E = P and Dd = P, so zy = rnd24(P), one float multiplication.
//       Otherwise, on a target with a fused multiply-add: floats are integers times
//       powers of two, so P is a multiple of 2^(eP - 47) and YPivot of 2^(ep - 23), with
//       2^eP <= |P| < 2^(eP + 1) and likewise ep; W then spans at most 64 bits when
//       ep - 15 <= eP <= ep + 39, and E = W: the reference stores rnd24(W), which is
//       what one fused rounding of 2 zx * zy + YPivot returns, subnormals included. For
//       a lane that passes its test |P| <= zx^2 + zy^2 < 4 + 2^-20, so eP <= 2 <= ep + 39
//       when |YPivot| >= 2^-36. The other bound is tested on tf = rnd24(P): tf >= |YPivot|
//       2^-14 (a normal float, exact) gives |P| > |YPivot| 2^-15, so eP >= ep - 15. A
//       vector with a passing lane below it takes the double path of a).
//       When |YPivot| >= 2^-60 that path needs no subnormal test: a non-zero W is at
//       least 2^-108 (its grid when |P| >= |YPivot| / 2) or above |YPivot| / 2.
//    f) When the smaller square is at most 2^-67 times the larger, 2^e being the
//       larger's leading power, it is below 2^(e - 66), less than half the spacing of
//       the 64-bit and of the 53-bit numbers just below the larger (2^(e - 64) at the
//       least): rnd64(x2 - y2) = rnd53(x2 - y2) = x2 or -y2, the larger with its sign.
//       Then both sides round the sum of two floats twice, through 64 or 53 bits, which
//       gives the correctly rounded sum as in point 2: rnd24(Dd) = rnd24(E), no test.
//       (small 2^67 <= big is tested exactly: scaling up a float below 4 by 2^67 is.)
//    g) A quicker sufficient condition for b), asked before it: Dd >= 2^-126 in
//       magnitude and finite, |ad| <= 64 |Dd|, and the low 29 bits of Dd's significand
//       more than 127 away from 2^28. Write u for Dd's unit in the last place and
//       2^e <= |Dd| < 2^(e + 1). The midpoints of that binade are the doubles whose low
//       29 bits are 2^28 (point a), so none lies within 127 u of Dd, and those of the
//       neighbouring binades lie at least 2^27 u away. The bound of b) gives
//       |Dd - E| < 2^-52.9 (|ad| + |Dd|) <= 2^-52.9 65 |Dd| < 2^-52.9 130 2^e < 70 u.
//       So no midpoint lies between Dd and E or on either: both round to one float.
//       Where some lane that needs b) misses this condition, the tests of a) to c)
//       are made for the whole vector as before.
//    A zero's sign, were it ever to differ, could not matter: it changes no later
//    square, test, or non-zero sum.
//
// 5. No fused multiply-add but the one of point 4e, and no flush-to-zero anywhere: the
//    build forbids contraction (-ffp-contract=off), the kernels use separate Mul and
//    Add, MulAdd only where Highway says the target fuses it (HWY_NATIVE_FMA; without
//    it MulAdd rounds twice), and the threads run in the default floating-point
//    environment (round to nearest, subnormals kept).
//    Highway's emulated target clamps overflow when narrowing double to float, unlike
//    IEEE; there the narrowing is done lane by lane here. WebAssembly's SIMD has
//    none of these modes: it rounds to nearest, keeps subnormals and fuses nothing,
//    and its double lanes come from wasm_double_lanes.h.
//
// 6. Bookkeeping: a lane's n counts as the reference's does; a lane that passes test
//    L is done, as the reference's while (n <= L) ends. Its end is seen every fourth
//    step, with the cycle test: until then it may step on, n running past D, and is
//    then done with count D, its later steps read by nothing. A lane that fails its test is
//    done with its count, and nothing reads the z it computed in that step: so only the
//    lanes that pass choose how z is computed and tested, and doubts of the others
//    only cost a redo that the reference's step then ends. Lanes whose pixel is done get
//    the next pixel of the call's columns, with its own c (its column's x, or XPivot) and
//    start; lanes with nothing left idle with NaN, which never asks
//    for long double. Dead lanes go on computing garbage that no live lane reads.
//
// 7. Cycles. The reference's next z is a function of z alone (and of the pixel's
//    fixed c), and so is its test. Call two z equal when they compare equal as floats:
//    they differ at most in the sign of a zero, which by the remark ending point 4
//    changes no later test and no non-zero value. Let a lane hold, before test n, a z
//    equal to the z it held before an earlier test m, every test from m to n - 1 having
//    passed (both z are the reference's, by the induction above). Then the tests from n
//    on see the same z as those from m on, and pass as they did, one period after
//    another: the reference runs until its while (n <= L) ends and its count is D. So a
//    lane that finds its z equal to a saved one is done with count D. Saved z belong
//    to the lane's own pixel only (a new pixel starts with NaN, equal to nothing); a
//    lane still live has passed test m on the saved z, so infinities and NaN cannot
//    make a false match. Nothing is approximated: a z that comes back close but not
//    equal goes on iterating.

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/fast_column.h"

// The same steps one pixel at a time, in plain float and double: for instruction sets
// without double lanes or without vectors at all.
// (This file is read once per instruction set; this part is needed once.)
#ifndef ENGINE_FAST_COLUMN_ONE_LANE
#define ENGINE_FAST_COLUMN_ONE_LANE
namespace engine {
namespace one_lane {

static_assert(FLT_EVAL_METHOD == 0, "float and double arithmetic must round to their own type");

inline uint64_t Bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// A float midpoint of magnitude at least 2^-126 (point 4a).
inline bool NormalMidpoint(double v) { return (Bits(v) & 0x1FFFFFFF) == 0x10000000; }

// A float midpoint, subnormal floats included (point 4a).
inline bool AnyMidpoint(double v) {
  const double mag = std::fabs(v);
  if (mag < 0x1p-126) {
    const double u = mag * 0x1p149;
    return std::fabs(u - ((u + 0x1p52) - 0x1p52)) == 0.5;
  }
  return NormalMidpoint(v);
}


inline double SumError(double sum, double a, double b) {
  const double bPart = sum - a;
  return (a - (sum - bPart)) + (b - bPart);
}

// The count of one pixel, as ReferencePixel gives it.
template <bool kJulia>
int16_t Pixel(const Picture& pic, float x, float y, FastStats& stats) {
  const double cx = kJulia ? double(pic.XPivot) : double(x);
  float zx = kJulia ? x : 0.0f, zy = kJulia ? y : 0.0f;
  float savedZx = std::numeric_limits<float>::quiet_NaN(), savedZy = savedZx;
  int saveAt = 8;
  bool touched = false;
  int n = 1;
  for (; n <= pic.L; ++n) {
    const float x2 = zx * zx, y2 = zy * zy;  // point 1
    const float s = x2 + y2;                 // point 3
    bool doubt = s == 4.0f;
    if (!doubt && !(kJulia ? s < 4.0f : s <= 4.0f)) break;
    const double a = double(x2) - double(y2), sum = a + cx;  // point 4
    const float big = std::max(x2, y2), small = std::min(x2, y2);
    if (small * 0x1p67f <= big) {
      // Point 4f: no doubt.
    } else if (small == 0.0f || big * 0x1p-28f <= small) {
      doubt = doubt || (NormalMidpoint(sum) && !(sum - a == cx && sum - cx == a));
    } else {
      const double bound = 0x1p-50 * (std::fabs(a) + std::fabs(sum));
      if (float(sum - bound) != float(sum + bound)) {
        const double e1 = std::fabs(SumError(a, x2, -double(y2))), e2 = std::fabs(SumError(sum, a, cx));
        const bool midpoint = NormalMidpoint(sum);
        const bool settled = midpoint && (e1 + e1) + e2 <= std::fabs(sum) * 0x1p-66;
        doubt = doubt || (!settled && (e1 == 0 ? midpoint && e2 != 0 : true));
      }
    }
    float newZy;
    if constexpr (kJulia) {
      const double zyWide = double(zx) * double(zy) * 2.0 + double(pic.YPivot);
      // Point 4e: exact when YPivot = 0, no subnormal test when |YPivot| >= 2^-60.
      const float py = std::fabs(pic.YPivot);
      doubt = doubt || (py >= 0x1p-60f ? NormalMidpoint(zyWide) : py != 0.0f && AnyMidpoint(zyWide));
      newZy = float(zyWide);
    } else {
      const float t = zx * zy;
      newZy = t + t + y;  // point 2
    }
    if (doubt) {
      touched = true;
      ++stats.extendedSteps;
      if (!(kJulia ? JuliaStep(pic, zx, zy) : MandelbrotStep(x, y, zx, zy))) break;
    } else {
      zx = float(sum);
      zy = newZy;
    }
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

inline void Columns(const Picture& pic, const float* xs, int columns, int16_t* counts, FastStats& stats) {
  for (int k = 0; k < columns; ++k)
    for (int r = 0; r < kRows; ++r)
      counts[k * kRows + r] = pic.set == SetKind::kJulia ? Pixel<true>(pic, xs[k], pic.RowTable[r], stats)
                                                         : Pixel<false>(pic, xs[k], pic.RowTable[r], stats);
}

}  // namespace one_lane
}  // namespace engine
#endif  // ENGINE_FAST_COLUMN_ONE_LANE

// Off x86 only the target the compiler was asked for is built (WebAssembly's SIMD,
// say): there is no run-time choice to make.
#if !defined(__x86_64__) && !defined(__i386__) && !defined(HWY_COMPILE_ONLY_STATIC)
#define HWY_COMPILE_ONLY_STATIC 1
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fast_column.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
// Double lanes for WebAssembly's SIMD, whose Highway target has none.
#include "engine/wasm_double_lanes.h"  // IWYU pragma: keep

HWY_BEFORE_NAMESPACE();
namespace engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR || !ENGINE_DOUBLE_LANES
// One lane at a time: no vectors, or none of doubles.
void FastColumnsImpl(const Picture& pic, const float* xs, int columns, int16_t* counts, FastStats& stats) {
  one_lane::Columns(pic, xs, columns, counts, stats);
}
#else

using DF = hn::ScalableTag<float>;   // the lanes: one pixel each
using DH = hn::Half<DF>;             // half of them, for widening
using DD = hn::Repartition<double, DF>;
using DI = hn::RebindToSigned<DD>;
using VF = hn::Vec<DF>;
using VD = hn::Vec<DD>;
using MF = hn::Mask<DF>;
using MD = hn::Mask<DD>;

// How many float vectors are iterated side by side, to hide the latency of each step.
constexpr size_t kInterleave = 3;

// Narrows to float as IEEE does: overflow gives an infinity, subnormals are kept.
HWY_INLINE hn::Vec<DH> Narrow(DH dh, VD v) {
#if HWY_TARGET == HWY_EMU128
  const DD dd;
  HWY_ALIGN double wide[hn::MaxLanes(dd)];
  HWY_ALIGN float narrow[hn::MaxLanes(dh)];
  hn::Store(v, dd, wide);
  for (size_t i = 0; i < hn::Lanes(dh); ++i) narrow[i] = float(wide[i]);
  return hn::Load(dh, narrow);
#else
  return hn::DemoteTo(dh, v);
#endif
}

// The lanes of a mask as the bits of a number, lane 0 the lowest (at most 64 lanes).
template <class D>
HWY_INLINE uint64_t MaskBits(D d, hn::Mask<D> m) {
  uint8_t bytes[hn::MaxLanes(d) / 8 + 8] = {};
  hn::StoreMaskBits(d, m, bytes);
  uint64_t bits = 0;
  for (size_t b = 0; b < (hn::Lanes(d) + 7) / 8; ++b) bits |= uint64_t(bytes[b]) << (8 * b);
  return bits;
}

// Lanes whose double value is a float midpoint (point 4a).
HWY_INLINE MD Midpoint(VD v) {
  const DD dd;
  const DI di;
  const auto bits = hn::BitCast(di, v);
  return hn::RebindMask(dd, hn::Eq(hn::And(bits, hn::Set(di, 0x1FFFFFFF)), hn::Set(di, 0x10000000)));
}

// Lanes whose double value is a float midpoint, subnormal floats included (point 4a).
// Below 2^-126 the floats are the multiples of 2^-149: v is a midpoint when v 2^149
// (exact, a power of two) lies halfway between two integers. Adding and taking away
// 2^52 rounds a magnitude below 2^52 to an integer, exactly.
HWY_INLINE MD AnyMidpoint(VD v) {
  const DD dd;
  const VD mag = hn::Abs(v);
  const MD tiny = hn::Lt(mag, hn::Set(dd, 0x1p-126));
  if (HWY_LIKELY(hn::AllFalse(dd, tiny))) return Midpoint(v);
  const VD u = hn::Mul(mag, hn::Set(dd, 0x1p149));
  const VD shift = hn::Set(dd, 0x1p52);
  const VD whole = hn::Sub(hn::Add(u, shift), shift);
  const MD half = hn::Eq(hn::Abs(hn::Sub(u, whole)), hn::Set(dd, 0.5));
  return hn::Or(hn::AndNot(tiny, Midpoint(v)), hn::And(tiny, half));
}

// The rounding error of sum = rnd53(a + b), exactly (Knuth's TwoSum).
HWY_INLINE VD SumError(VD sum, VD a, VD b) {
  const VD bPart = hn::Sub(sum, a);
  return hn::Add(hn::Sub(a, hn::Sub(sum, bPart)), hn::Sub(b, bPart));
}

// Whether sum = rnd53(a + c) is exact (point 4a). When |a| >= |c| the subtraction sum - a is
// exact (as in Fast2Sum), so it gives back c only when nothing was lost; when |c| > |a|
// the same holds for sum - c. Both must give back the other operand.
HWY_INLINE MD ExactSum(VD sum, VD a, VD c) {
  return hn::And(hn::Eq(hn::Sub(sum, a), c), hn::Eq(hn::Sub(sum, c), a));
}

// zx = x2 - y2 + c when x2 - y2 may be inexact in double (point 4b): doubtful unless
// all of [sum - bound, sum + bound] rounds to one float, or sum is a midpoint that the
// exact value is too close to for extended to tell apart (point 4c).
HWY_INLINE MD IntervalDoubt(DH dh, VD sum, VD a, VD x2, VD y2, VD c) {
  const DD dd;
  const VD bound = hn::Mul(hn::Set(dd, 0x1p-50), hn::Add(hn::Abs(a), hn::Abs(sum)));
  const VD lo = hn::PromoteTo(dd, Narrow(dh, hn::Sub(sum, bound)));
  const VD hi = hn::PromoteTo(dd, Narrow(dh, hn::Add(sum, bound)));
  const MD straddles = hn::Not(hn::Eq(lo, hi));
  if (HWY_LIKELY(hn::AllFalse(dd, straddles))) return straddles;
  const VD e1 = hn::Abs(SumError(a, x2, hn::Neg(y2))), e2 = hn::Abs(SumError(sum, a, c));
  const MD midpoint = Midpoint(sum);
  const VD error = hn::Add(hn::Add(e1, e1), e2);
  const MD settled = hn::And(midpoint, hn::Le(error, hn::Mul(hn::Abs(sum), hn::Set(dd, 0x1p-66))));
  // Where x2 - y2 was exact after all, point 4a decides.
  const VD zero = hn::Zero(dd);
  const MD exactA = hn::Eq(e1, zero);
  const MD doubt4a = hn::And(midpoint, hn::Not(hn::Eq(e2, zero)));
  return hn::AndNot(settled, hn::Or(hn::And(exactA, doubt4a), hn::AndNot(exactA, straddles)));
}

// Lanes of sum = rnd53(a + c) that point 4g cannot settle: sum below the normal
// floats, not finite, much smaller than a, or within 127 units in its last place of
// a float midpoint.
HWY_INLINE MD NearMidpoint(VD sum, VD a) {
  const DD dd;
  const DI di;
  const VD mag = hn::Abs(sum);
  const MD normal = hn::And(hn::Ge(mag, hn::Set(dd, 0x1p-126)), hn::Lt(mag, hn::Set(dd, HUGE_VAL)));
  const MD settles = hn::And(normal, hn::Le(hn::Abs(a), hn::Mul(mag, hn::Set(dd, 64.0))));
  // The low 29 bits of the significand, less 2^28 - 127: from 0 to 254 within 127
  // units of the midpoint whose low bits are 2^28.
  const auto low = hn::Sub(hn::And(hn::BitCast(di, sum), hn::Set(di, 0x1FFFFFFF)), hn::Set(di, 0x10000000 - 127));
  const auto near = hn::And(hn::Gt(low, hn::Set(di, -1)), hn::Lt(low, hn::Set(di, 255)));
  return hn::Or(hn::Not(settles), hn::RebindMask(dd, near));
}

// Whether point 4g settles zx in every lane of `lanes` (a mask over all N float
// lanes), from the step's sums and differences by halves.
HWY_INLINE bool FarFromMidpoints(MF lanes, VD sumLo, VD aLo, VD sumHi, VD aHi) {
  const DD dd;
  const uint64_t unsettled = MaskBits(dd, NearMidpoint(sumLo, aLo)) | MaskBits(dd, NearMidpoint(sumHi, aHi))
                                                                         << hn::Lanes(dd);
  return (MaskBits(DF(), lanes) & unsettled) == 0;
}

// The least square that a passing lane may have beside c with no test on zx (point 4d):
// max(4, |c|) 2^-27, or infinity when |c| itself is below it, or c is not finite.
inline float CloseFloor(float c) {
  const float mag = std::fabs(c), floor = std::max(4.0f, mag) * 0x1p-27f;
  return mag >= floor && mag < HUGE_VALF ? floor : HUGE_VALF;
}

// The lanes of the interleaved vectors in memory: for the steps redone in long
// double, and for taking finished pixels out and putting the next ones in.
struct Group {
  static constexpr size_t kMax = hn::MaxLanes(DF()) * kInterleave;
  int pixel[kMax];           // the pixel the lane works on (column * kRows + row); -1 for none
  HWY_ALIGN float zx[kMax];
  HWY_ALIGN float zy[kMax];
  HWY_ALIGN float n[kMax];
  HWY_ALIGN float live[kMax];
  HWY_ALIGN float oldZx[kMax];
  HWY_ALIGN float oldZy[kMax];
  HWY_ALIGN float oldN[kMax];
  HWY_ALIGN float wasLive[kMax];
  HWY_ALIGN float cy[kMax];  // y of the row: the Mandelbrot constant, the Julia start
  HWY_ALIGN float cx[kMax];  // x of the column: the Mandelbrot constant, the Julia start
  HWY_ALIGN float closeFloor[kMax];  // CloseFloor(c) of the lane's c (point 4d)
  HWY_ALIGN double cxWide[kMax];  // c of the zx update in double, by halves of each vector
  HWY_ALIGN float savedZx[kMax];  // an earlier z of the lane's orbit (point 7); NaN for none
  HWY_ALIGN float savedZy[kMax];
  HWY_ALIGN float saveAt[kMax];   // the n at which the next z is saved
  bool touched[kMax];        // some step of this lane's pixel was done in long double
  // ZxDoubts's answer for the vector being stepped.
  uint8_t zxBitsLo[hn::MaxLanes(hn::Repartition<double, DF>()) / 8 + 8];
  uint8_t zxBitsHi[hn::MaxLanes(hn::Repartition<double, DF>()) / 8 + 8];
};

// The state of one vector of lanes.
struct Lanes {
  VF zx, zy, n;
  MF live;
};

inline bool Bit(const uint8_t* bits, size_t i) { return bits[i / 8] >> (i % 8) & 1; }

// Redoes in memory, with the reference's step function, the step of every lane that
// was live before it and is marked doubtful in the bits: doubtF over all N lanes,
// doubtLo and doubtHi over the lower and upper halves. Scalar code on the group's
// arrays only, so that no vector state has to live in memory on the common path.
template <bool kJulia>
HWY_NOINLINE void RedoLanes(const Picture& pic, Group& g, size_t base, size_t N, const uint8_t* doubtF,
                            const uint8_t* doubtLo, const uint8_t* doubtHi, FastStats& stats) {
  const size_t H = N / 2;
  for (size_t i = 0; i < N; ++i) {
    const size_t j = base + i;
    if (g.wasLive[j] == 0.0f) continue;
    if (!Bit(doubtF, i) && !(i < H ? Bit(doubtLo, i) : Bit(doubtHi, i - H))) continue;
    float zx = g.oldZx[j], zy = g.oldZy[j];
    const bool passed = kJulia ? JuliaStep(pic, zx, zy) : MandelbrotStep(g.cx[j], g.cy[j], zx, zy);
    g.zx[j] = zx;
    g.zy[j] = zy;
    g.n[j] = passed ? g.oldN[j] + 1.0f : g.oldN[j];
    g.live[j] = passed && g.oldN[j] < float(pic.L) ? 1.0f : 0.0f;
    g.touched[j] = true;
    ++stats.extendedSteps;
  }
}

// How the Julia zy = 2 zx zy + YPivot is rounded, fixed for the picture (point 4e).
enum class JuliaZy {
  kProduct,   // YPivot = 0: the exact product rounded once, in float
  kFused,     // 2^-36 <= |YPivot| < inf on a target with FMA: one fused rounding, in float
  kMidpoint,  // |YPivot| >= 2^-60: in double, a result below 2^-126 is 0
  kAny,       // in double, subnormal results included
};

// What every step of one call uses.
struct Constants {
  VF four, one, zero, gapScale, negligibleScale;
  VF detail;  // D, the count of a point that never escapes
  VF juliaPy, fusedLow;  // YPivot, and |YPivot| 2^-14 (point 4e)
  VD juliaCy;
  JuliaZy zyRule;
};

// The zx lanes of one step that may differ from the reference's (point 4), for a
// vector some of whose passing lanes have x2, y2 and c far apart: as mask bits over
// the lower and upper halves. Worked out again from the step's start, out of line,
// so that the common step keeps none of it in registers. True when a lane is marked.
HWY_NOINLINE bool ZxDoubts(const Constants& c, VD cxLo, VD cxHi, VF zx, VF zy, MF passed, uint8_t* bitsLo,
                           uint8_t* bitsHi) {
  const DF df;
  const DH dh;
  const DD dd;
  const VF x2 = hn::Mul(zx, zx), y2 = hn::Mul(zy, zy);
  const VF big = hn::Max(x2, y2), small = hn::Min(x2, y2);
  const VD x2lo = hn::PromoteTo(dd, hn::LowerHalf(dh, x2)), x2hi = hn::PromoteTo(dd, hn::UpperHalf(dh, x2));
  const VD y2lo = hn::PromoteTo(dd, hn::LowerHalf(dh, y2)), y2hi = hn::PromoteTo(dd, hn::UpperHalf(dh, y2));
  const VD alo = hn::Sub(x2lo, y2lo), ahi = hn::Sub(x2hi, y2hi);
  const VD zxlo = hn::Add(alo, cxLo), zxhi = hn::Add(ahi, cxHi);
  // Whether x2 - y2 is exact in double (point 4a).
  const MF closeSquares = hn::Or(hn::Le(hn::Mul(big, c.gapScale), small), hn::Eq(small, c.zero));
  MD doubtLo, doubtHi;
  if (HWY_LIKELY(hn::AllFalse(df, hn::AndNot(closeSquares, passed)))) {
    // One rounding of an exact value: doubtful only on a midpoint it did not hit
    // exactly; whether it did is asked only when some lane is on a midpoint.
    doubtLo = Midpoint(zxlo);
    doubtHi = Midpoint(zxhi);
    if (HWY_LIKELY(hn::AllFalse(dd, hn::Or(doubtLo, doubtHi)))) return false;
    doubtLo = hn::AndNot(ExactSum(zxlo, alo, cxLo), doubtLo);
    doubtHi = hn::AndNot(ExactSum(zxhi, ahi, cxHi), doubtHi);
  } else {
    doubtLo = IntervalDoubt(dh, zxlo, alo, x2lo, y2lo, cxLo);
    doubtHi = IntervalDoubt(dh, zxhi, ahi, x2hi, y2hi, cxHi);
  }
  hn::StoreMaskBits(dd, doubtLo, bitsLo);
  hn::StoreMaskBits(dd, doubtHi, bitsHi);
  return !hn::AllFalse(dd, hn::Or(doubtLo, doubtHi));
}

// One step of one vector of lanes.
template <bool kJulia>
HWY_INLINE void Step(const Picture& pic, const Constants& c, VF cy, Group& g, size_t base, Lanes& v,
                     FastStats& stats) {
  const DF df;
  const DH dh;
  const DD dd;
  const Lanes before = v;
  // Squares and the test in float (points 1 and 3); s = 4 is left to long double.
  const VF x2 = hn::Mul(before.zx, before.zx);
  const VF y2 = hn::Mul(before.zy, before.zy);
  const VF s = hn::Add(x2, y2);
  const MF pass = kJulia ? hn::Lt(s, c.four) : hn::Le(s, c.four);
  const MF doubtF = hn::Eq(s, c.four);  // RedoLanes looks only at lanes that were live
  // Only lanes that pass need their new z (point 6): the others are done.
  const MF passed = hn::And(before.live, pass);

  // zx = x2 - y2 + c in double, by halves (point 4).
  const VD x2lo = hn::PromoteTo(dd, hn::LowerHalf(dh, x2)), x2hi = hn::PromoteTo(dd, hn::UpperHalf(dh, x2));
  const VD y2lo = hn::PromoteTo(dd, hn::LowerHalf(dh, y2)), y2hi = hn::PromoteTo(dd, hn::UpperHalf(dh, y2));
  // The c of each lane: its column's x, or XPivot.
  const VD cxLo = hn::Load(dd, g.cxWide + base), cxHi = hn::Load(dd, g.cxWide + base + hn::Lanes(dd));
  const VF closeFloor = hn::Load(df, g.closeFloor + base);
  const VD alo = hn::Sub(x2lo, y2lo), ahi = hn::Sub(x2hi, y2hi);
  const VD zxlo = hn::Add(alo, cxLo), zxhi = hn::Add(ahi, cxHi);
  // Both squares at least the lane's floor, so that they and c lie within a factor
  // 2^27 of each other: zx is exact in double (point 4d); or one square at most 2^-67
  // times the other: zx is the sum of two floats, rounded as the reference does (4f).
  const VF big = hn::Max(x2, y2), small = hn::Min(x2, y2);
  const MF closeAll = hn::Or(hn::Ge(small, closeFloor), hn::Le(hn::Mul(small, c.negligibleScale), big));
  const MF notClose = hn::AndNot(closeAll, passed);
  // Julia: 2 zx, and the passing lanes whose zy may not be fused (point 4e).
  const VF twiceZx = hn::Add(before.zx, before.zx);
  MF unfused = hn::FirstN(df, 0);
#if HWY_NATIVE_FMA
  if (kJulia && c.zyRule == JuliaZy::kFused)
    unfused = hn::AndNot(hn::Ge(hn::Abs(hn::Mul(twiceZx, before.zy)), c.fusedLow), passed);
#endif
  // Whether some lane may need its step in long double, whether the zx bits are set,
  // and whether zy may be fused; one branch for all on the common step.
  bool doubtful = false, zxMarked = false;
  [[maybe_unused]] bool fuse = true;  // read only where the target fuses
  if (HWY_UNLIKELY(!hn::AllFalse(df, hn::Or(hn::Or(notClose, doubtF), unfused)))) {
    // When point 4g settles zx in every lane that is not close, ZxDoubts is not
    // asked; otherwise it looks at the whole vector again.
    if (!hn::AllFalse(df, notClose) && !FarFromMidpoints(notClose, zxlo, alo, zxhi, ahi))
      zxMarked = ZxDoubts(c, cxLo, cxHi, before.zx, before.zy, passed, g.zxBitsLo, g.zxBitsHi);
    doubtful = zxMarked || !hn::AllFalse(df, doubtF);
    fuse = hn::AllFalse(df, unfused);
  }
  v.zx = hn::Combine(df, Narrow(dh, zxhi), Narrow(dh, zxlo));
  const MD none = hn::RebindMask(dd, hn::FirstN(hn::RebindToSigned<DD>(), 0));
  MD zyDoubtLo = none, zyDoubtHi = none;
  if constexpr (kJulia) {
    // zy = zx * zy * 2 + YPivot: an exact product and one rounding (points 4a, 4e).
    // 2 zx is exact in float (a passing lane's |zx| is at most 2).
    bool done = false;
    if (c.zyRule == JuliaZy::kProduct) {
      v.zy = hn::Mul(twiceZx, before.zy);
      done = true;
    }
#if HWY_NATIVE_FMA
    if (c.zyRule == JuliaZy::kFused && fuse) {
      v.zy = hn::MulAdd(twiceZx, before.zy, c.juliaPy);
      done = true;
    }
#endif
    if (!done) {
      // In double: 2 zx times zy is exact there.
      const VD zxw = hn::PromoteTo(dd, hn::LowerHalf(dh, twiceZx));
      const VD zxw2 = hn::PromoteTo(dd, hn::UpperHalf(dh, twiceZx));
      const VD zyw = hn::PromoteTo(dd, hn::LowerHalf(dh, before.zy));
      const VD zyw2 = hn::PromoteTo(dd, hn::UpperHalf(dh, before.zy));
      const VD zylo = hn::Add(hn::Mul(zxw, zyw), c.juliaCy);
      const VD zyhi = hn::Add(hn::Mul(zxw2, zyw2), c.juliaCy);
      if (c.zyRule == JuliaZy::kAny) {
        zyDoubtLo = AnyMidpoint(zylo);
        zyDoubtHi = AnyMidpoint(zyhi);
      } else {
        zyDoubtLo = Midpoint(zylo);
        zyDoubtHi = Midpoint(zyhi);
      }
      v.zy = hn::Combine(df, Narrow(dh, zyhi), Narrow(dh, zylo));
      doubtful = doubtful || !hn::AllFalse(dd, hn::Or(zyDoubtLo, zyDoubtHi));
    }
  } else {
    // zy = t + t + y: a sum of two floats, rounded once in float (point 2).
    const VF t = hn::Mul(before.zx, before.zy);
    v.zy = hn::Add(hn::Add(t, t), cy);
  }
  v.n = hn::Add(before.n, hn::IfThenElseZero(passed, c.one));
  // A lane that passed test L is left to Cycles to end (point 6).
  v.live = passed;
  if (HWY_UNLIKELY(doubtful)) {
    const VF one = c.one;
    hn::Store(before.zx, df, g.oldZx + base);
    hn::Store(before.zy, df, g.oldZy + base);
    hn::Store(before.n, df, g.oldN + base);
    hn::Store(hn::IfThenElseZero(before.live, one), df, g.wasLive + base);
    hn::Store(v.zx, df, g.zx + base);
    hn::Store(v.zy, df, g.zy + base);
    hn::Store(v.n, df, g.n + base);
    hn::Store(hn::IfThenElseZero(v.live, one), df, g.live + base);
    constexpr size_t kBytes = hn::MaxLanes(dd) / 8 + 8;
    uint8_t bitsF[hn::MaxLanes(df) / 8 + 8] = {}, bitsLo[kBytes] = {}, bitsHi[kBytes] = {};
    hn::StoreMaskBits(df, doubtF, bitsF);
    hn::StoreMaskBits(dd, zyDoubtLo, bitsLo);
    hn::StoreMaskBits(dd, zyDoubtHi, bitsHi);
    if (zxMarked) {
      for (size_t i = 0; i < kBytes; ++i) bitsLo[i] |= g.zxBitsLo[i], bitsHi[i] |= g.zxBitsHi[i];
    }
    RedoLanes<kJulia>(pic, g, base, hn::Lanes(df), bitsF, bitsLo, bitsHi, stats);
    v.zx = hn::Load(df, g.zx + base);
    v.zy = hn::Load(df, g.zy + base);
    v.n = hn::Load(df, g.n + base);
    v.live = hn::Gt(hn::Load(df, g.live + base), c.zero);
  }
}

// Every fourth step (point 7): a live lane back at its saved z repeats itself for
// ever and is done with count D; then the z of every live lane that has reached its
// saving point is saved, and that point doubled. This is Brent's cycle finding, its
// gaps growing until they hold a multiple of the period; looking only every fourth
// step finds a cycle of period p at most 4p steps later. False when no lane is live.
HWY_INLINE bool Cycles(const Constants& c, Group& g, size_t base, Lanes& v, FastStats& stats) {
  const DF df;
  // Lanes that passed test L stepped on for at most three steps, their count running
  // past D: they are done with count D.
  v.n = hn::Min(v.n, c.detail);
  v.live = hn::And(v.live, hn::Lt(v.n, c.detail));
  const VF savedZx = hn::Load(df, g.savedZx + base), savedZy = hn::Load(df, g.savedZy + base);
  const MF periodic = hn::And(v.live, hn::And(hn::Eq(v.zx, savedZx), hn::Eq(v.zy, savedZy)));
  if (HWY_UNLIKELY(!hn::AllFalse(df, periodic))) {
    stats.cyclePixels += long(hn::CountTrue(df, periodic));
    v.n = hn::IfThenElse(periodic, c.detail, v.n);
    v.live = hn::AndNot(periodic, v.live);
  }
  const VF at = hn::Load(df, g.saveAt + base);
  const MF save = hn::And(v.live, hn::Ge(v.n, at));
  hn::Store(hn::IfThenElse(save, v.zx, savedZx), df, g.savedZx + base);
  hn::Store(hn::IfThenElse(save, v.zy, savedZy), df, g.savedZy + base);
  hn::Store(hn::IfThenElse(save, hn::Add(at, at), at), df, g.saveAt + base);
  return !hn::AllFalse(df, v.live);
}

// The pixels of the columns one call computes, column after column, top to bottom:
// lanes freed near the end of one column start pixels of the next, so that few lanes
// idle until the last column's last orbits.
struct Pixels {
  const float* xs;  // x of each column
  size_t total;     // columns * kRows
};

// Takes the finished pixels out of the dead lanes of vector `slot` (their counts go
// to counts) and starts the next pixels in them, while there are any.
// The first saving point of an orbit: before it most orbits have escaped already.
constexpr float kFirstSave = 8;

template <bool kJulia>
HWY_NOINLINE void Refill(const Picture& pic, const Pixels& px, Group& g, size_t slot, uint64_t dead, size_t& next,
                         int16_t* counts, FastStats& stats) {
  const DF df;
  const size_t N = hn::Lanes(df);
  // In locals while the lanes are gone through: nothing here can write them behind
  // the compiler's back, so they stay in registers.
  size_t pixel = next, row = pixel % kRows;
  // The column's x, with what a Mandelbrot lane's c needs of it: set once a column.
  float x = pixel < px.total ? px.xs[pixel / kRows] : 0.0f, floor = CloseFloor(x);
  double wide = double(x);
  long fallbacks = 0;
  // The dead lanes by their bits, so that the loop takes no unpredictable branch.
  for (; dead != 0; dead &= dead - 1) {
    const size_t i = slot * N + size_t(__builtin_ctzll(dead));
    if (g.pixel[i] >= 0) {
      counts[g.pixel[i]] = int16_t(g.n[i]);
      fallbacks += g.touched[i];
    }
    if (pixel < px.total) {
      const float y = pic.RowTable[row];
      g.pixel[i] = int(pixel);
      g.zx[i] = kJulia ? x : 0.0f;
      g.zy[i] = kJulia ? y : 0.0f;
      g.cy[i] = y;
      if constexpr (!kJulia) {  // a Julia set's c is XPivot in every lane from the start
        g.cx[i] = x;
        g.closeFloor[i] = floor;
        g.cxWide[i] = wide;
      }
      g.n[i] = 1.0f;
      g.live[i] = 1.0f;
      g.touched[i] = false;
      g.savedZx[i] = g.savedZy[i] = std::numeric_limits<float>::quiet_NaN();
      g.saveAt[i] = kFirstSave;
      ++pixel;
      if (++row == size_t(kRows) && pixel < px.total) {
        row = 0;
        x = px.xs[pixel / kRows], floor = CloseFloor(x), wide = double(x);
      }
    } else {
      // Nothing left to start: the lane idles with values that never look doubtful.
      g.pixel[i] = -1;
      g.zx[i] = g.zy[i] = g.cy[i] = std::numeric_limits<float>::quiet_NaN();
      g.savedZx[i] = g.savedZy[i] = std::numeric_limits<float>::quiet_NaN();
    }
  }
  next = pixel;
  stats.fallbackPixels += fallbacks;
}

template <bool kJulia>
HWY_INLINE void RefillSlot(const Picture& pic, const Pixels& px, Group& g, size_t slot, Lanes& v, VF& cy,
                           size_t& next, int16_t* counts, FastStats& stats) {
  const DF df;
  const size_t base = slot * hn::Lanes(df);
  hn::Store(v.zx, df, g.zx + base);
  hn::Store(v.zy, df, g.zy + base);
  hn::Store(v.n, df, g.n + base);
  hn::Store(hn::IfThenElseZero(v.live, hn::Set(df, 1.0f)), df, g.live + base);
  const uint64_t dead = MaskBits(df, hn::Not(v.live));
  Refill<kJulia>(pic, px, g, slot, dead, next, counts, stats);
  v.zx = hn::Load(df, g.zx + base);
  v.zy = hn::Load(df, g.zy + base);
  v.n = hn::Load(df, g.n + base);
  v.live = hn::Gt(hn::Load(df, g.live + base), hn::Zero(df));
  cy = hn::Load(df, g.cy + base);
}

// Once no pixel is left to start and the live lanes of all vectors fit
// into the first, moves them there (their finished neighbours already taken out by
// RefillSlot), so that the last long orbits do not keep several vectors stepping.
HWY_NOINLINE void Gather(Group& g, size_t lanes, size_t N) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  size_t to = 0;
  for (size_t from = N; from < lanes; ++from) {
    if (g.live[from] == 0.0f) continue;
    while (g.live[to] != 0.0f) ++to;
    g.pixel[to] = g.pixel[from], g.zx[to] = g.zx[from], g.zy[to] = g.zy[from], g.n[to] = g.n[from];
    g.live[to] = g.live[from], g.cy[to] = g.cy[from], g.touched[to] = g.touched[from];
    g.cx[to] = g.cx[from], g.closeFloor[to] = g.closeFloor[from], g.cxWide[to] = g.cxWide[from];
    g.savedZx[to] = g.savedZx[from], g.savedZy[to] = g.savedZy[from], g.saveAt[to] = g.saveAt[from];
    g.pixel[from] = -1, g.live[from] = 0.0f;
    g.zx[from] = g.zy[from] = g.cy[from] = g.savedZx[from] = g.savedZy[from] = nan;
  }
}

HWY_INLINE void LoadSlot(const Group& g, size_t base, Lanes& v, VF& cy) {
  const DF df;
  v.zx = hn::Load(df, g.zx + base);
  v.zy = hn::Load(df, g.zy + base);
  v.n = hn::Load(df, g.n + base);
  v.live = hn::Gt(hn::Load(df, g.live + base), hn::Zero(df));
  cy = hn::Load(df, g.cy + base);
}

// Steps the K vectors side by side (unrolled at compile time, so that their state
// stays in registers). A vector with enough dead lanes gets the next pixels
// in them, so that lanes do not idle while others run on.
template <bool kJulia, size_t... k>
HWY_INLINE void StepAll(const Picture& pic, const Pixels& px, const Constants& c, Group& g, int16_t* counts,
                        std::index_sequence<k...>, FastStats& stats) {
  constexpr size_t K = sizeof...(k);
  const DF df;
  const size_t N = hn::Lanes(df);
  const size_t refillAt = std::max<size_t>(1, N / 4);  // dead lanes that make a refill worth it
  Lanes v[K];
  VF cy[K];
  for (size_t i = 0; i < K * N; ++i) g.pixel[i] = -1, g.live[i] = 0.0f;
  size_t next = 0;
  ((v[k].live = hn::FirstN(df, 0), RefillSlot<kJulia>(pic, px, g, k, v[k], cy[k], next, counts, stats)), ...);
  bool live[K] = {!hn::AllFalse(df, v[k].live)...};
  for (unsigned step = 1; (live[k] || ...); ++step) {
    // A vector is known dead only every fourth step; until then it steps dead lanes,
    // which nothing reads.
    ((live[k] ? Step<kJulia>(pic, c, cy[k], g, k * N, v[k], stats) : void()), ...);
    if (step % 4 == 0) ((live[k] = live[k] && Cycles(c, g, k * N, v[k], stats)), ...);
    // Looking for dead lanes every fourth step costs a lane at most three idle steps.
    if (next < px.total && step % 4 == 0) {
      ((N - hn::CountTrue(df, v[k].live) >= refillAt
            ? (RefillSlot<kJulia>(pic, px, g, k, v[k], cy[k], next, counts, stats),
               live[k] = !hn::AllFalse(df, v[k].live))
            : false),
       ...);
    } else if (K > 1 && next >= px.total && step % 4 == 0 && (size_t(live[k]) + ...) > 1 &&
               ((live[k] ? hn::CountTrue(df, v[k].live) : 0) + ...) <= N) {
      ((RefillSlot<kJulia>(pic, px, g, k, v[k], cy[k], next, counts, stats)), ...);
      Gather(g, K * N, N);
      ((LoadSlot(g, k * N, v[k], cy[k]), live[k] = !hn::AllFalse(df, v[k].live)), ...);
    }
  }
  // Every lane is dead now: take the last pixels out.
  ((RefillSlot<kJulia>(pic, px, g, k, v[k], cy[k], next, counts, stats)), ...);
}

template <bool kJulia>
HWY_NOINLINE void ColumnsImpl(const Picture& pic, const float* xs, int columns, int16_t* counts, FastStats& stats) {
  if (pic.L < 1) {
    // No test at all: every count is 1.
    for (int i = 0; i < columns * kRows; ++i) counts[i] = 1;
    return;
  }
  const DF df;
  const DD dd;
  Constants c;
  c.four = hn::Set(df, 4.0f), c.one = hn::Set(df, 1.0f), c.zero = hn::Zero(df);
  c.gapScale = hn::Set(df, 0x1p-28f);
  c.negligibleScale = hn::Set(df, 0x1p67f);
  c.detail = hn::Set(df, float(pic.D));
  c.juliaCy = hn::Set(dd, double(pic.YPivot));
  c.juliaPy = hn::Set(df, pic.YPivot);
  const float py = std::fabs(pic.YPivot);
  c.fusedLow = hn::Set(df, py * 0x1p-14f);
  c.zyRule = pic.YPivot == 0.0f                         ? JuliaZy::kProduct
             : HWY_NATIVE_FMA && py >= 0x1p-36f && py < HUGE_VALF ? JuliaZy::kFused
             : py >= 0x1p-60f                           ? JuliaZy::kMidpoint
                                                        : JuliaZy::kAny;
  static thread_local Group g;
  for (size_t i = 0; i < Group::kMax; ++i) {
    g.cx[i] = kJulia ? pic.XPivot : 0.0f;  // set per pixel in Mandelbrot lanes
    g.closeFloor[i] = CloseFloor(g.cx[i]);
    g.cxWide[i] = double(g.cx[i]);
  }
  const Pixels px{xs, size_t(columns) * kRows};
  StepAll<kJulia>(pic, px, c, g, counts, std::make_index_sequence<kInterleave>(), stats);
}

void FastColumnsImpl(const Picture& pic, const float* xs, int columns, int16_t* counts, FastStats& stats) {
  if (pic.set == SetKind::kJulia) {
    ColumnsImpl<true>(pic, xs, columns, counts, stats);
  } else {
    ColumnsImpl<false>(pic, xs, columns, counts, stats);
  }
}

#endif  // HWY_TARGET == HWY_SCALAR || !ENGINE_DOUBLE_LANES

}  // namespace HWY_NAMESPACE
}  // namespace engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace engine {

namespace {

using ColumnFn = void (*)(const Picture&, const float*, int, int16_t*, FastStats&);

struct Variant {
  int64_t target;
  ColumnFn column;
};

// What was compiled, best first; the last is the build's own baseline, which every
// processor that runs this binary has.
constexpr Variant kCompiled[] = {
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX3) && HWY_STATIC_TARGET != HWY_AVX3
    {HWY_AVX3, &N_AVX3::FastColumnsImpl},
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX2) && HWY_STATIC_TARGET != HWY_AVX2
    {HWY_AVX2, &N_AVX2::FastColumnsImpl},
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_SSE4) && HWY_STATIC_TARGET != HWY_SSE4
    {HWY_SSE4, &N_SSE4::FastColumnsImpl},
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_SSSE3) && HWY_STATIC_TARGET != HWY_SSSE3
    {HWY_SSSE3, &N_SSSE3::FastColumnsImpl},
#endif
    {HWY_STATIC_TARGET, &HWY_STATIC_DISPATCH(FastColumnsImpl)},
};
constexpr size_t kVariants = sizeof kCompiled / sizeof kCompiled[0];

#if HWY_ARCH_X86
// The instruction sets that both the processor and the operating system support:
// the processor's CPUID bits for every feature the compiler may use in that target,
// and for AVX and AVX-512 the register state the system saves on a context switch
// (XCR0). Asked when the fast path is first used, never at load time.
int64_t ProcessorTargets() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  const unsigned ecx1 = c, edx1 = d;
  unsigned ebx7 = 0;
  if (__get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    ebx7 = b;
  }
  uint64_t xcr0 = 0;
  if (ecx1 & (1u << 27)) {  // OSXSAVE: xgetbv may be used
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    xcr0 = lo | uint64_t(hi) << 32;
  }
  auto all = [](unsigned reg, unsigned bits) { return (reg & bits) == bits; };
  int64_t t = 0;
  // SSE2, SSE3, SSSE3
  if (all(edx1, 1u << 26) && all(ecx1, 1u << 0 | 1u << 9)) t |= HWY_SSSE3;
  // SSE4.1, SSE4.2, PCLMULQDQ, AES
  if ((t & HWY_SSSE3) && all(ecx1, 1u << 19 | 1u << 20 | 1u << 1 | 1u << 25)) t |= HWY_SSE4;
  // AVX, FMA, F16C; AVX2, BMI1, BMI2; XMM and YMM state
  if ((t & HWY_SSE4) && (xcr0 & 0x6) == 0x6 && all(ecx1, 1u << 28 | 1u << 12 | 1u << 29) &&
      all(ebx7, 1u << 5 | 1u << 3 | 1u << 8))
    t |= HWY_AVX2;
  // AVX-512 F, DQ, BW, VL; opmask and ZMM state
  if ((t & HWY_AVX2) && (xcr0 & 0xE6) == 0xE6 && all(ebx7, 1u << 16 | 1u << 17 | 1u << 30 | 1u << 31))
    t |= HWY_AVX3;
  return t;
}
#else
int64_t ProcessorTargets() { return 0; }  // only the static target is compiled
#endif

// Indices into kCompiled of what this processor runs, best first.
struct Usable {
  size_t index[kVariants];
  size_t count = 0;
};

const Usable& UsableVariants() {
  static const Usable usable = [] {
    Usable u;
    const int64_t have = ProcessorTargets();
    for (size_t i = 0; i < kVariants; ++i)
      if (i + 1 == kVariants || (have & kCompiled[i].target)) u.index[u.count++] = i;
    return u;
  }();
  return usable;
}

// The variant in use; chosen on first use, changed only by UseFastPathTarget.
std::atomic<const Variant*> g_chosen{nullptr};

const Variant& Chosen() {
  const Variant* v = g_chosen.load(std::memory_order_acquire);
  if (HWY_UNLIKELY(v == nullptr)) {
    v = &kCompiled[UsableVariants().index[0]];
    g_chosen.store(v, std::memory_order_release);
  }
  return *v;
}

}  // namespace

FastStats FastColumns(const Picture& pic, int firstColumn, int columns, int16_t* counts) {
  FastStats stats;
  float xs[kColumns];
  columns = std::clamp(columns, 0, kColumns);
  for (int k = 0; k < columns; ++k) xs[k] = ColumnX(pic, firstColumn + k);
  if (columns > 0) Chosen().column(pic, xs, columns, counts, stats);
  return stats;
}

const char* FastPathTarget() { return FastPathTargetName(Chosen().target); }

const char* FastPathTargetName(int64_t target) { return hwy::TargetName(target); }

std::vector<int64_t> FastPathTargets() {
  const Usable& u = UsableVariants();
  std::vector<int64_t> t;
  for (size_t i = 0; i < u.count; ++i) t.push_back(kCompiled[u.index[i]].target);
  return t;
}

void UseFastPathTarget(int64_t target) {
  const Usable& u = UsableVariants();
  const Variant* pick = &kCompiled[u.index[0]];
  for (size_t i = 0; i < u.count; ++i)
    if (kCompiled[u.index[i]].target == target) pick = &kCompiled[u.index[i]];
  g_chosen.store(pick, std::memory_order_release);
}

}  // namespace engine
#endif  // HWY_ONCE
