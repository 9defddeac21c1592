// The fast path's vector steps, compiled once per instruction set through Highway's
// foreach_target, its headers only (the library's load-time work stays out of every
// engine's start). The points named here are those of the argument in
// fast_argument.h, whose map gives the order in which Step asks them.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/fast_argument.h"
#include "engine/fast_column.h"
#include "engine/fast_one_lane.h"
#include "engine/fast_vector.h"

// Off x86 only the target the compiler was asked for is built (WebAssembly's SIMD,
// say): there is no run-time choice to make.
#if !defined(__x86_64__) && !defined(__i386__) && !defined(HWY_COMPILE_ONLY_STATIC)
#define HWY_COMPILE_ONLY_STATIC 1
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fast_vector.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
// Double lanes for WebAssembly's SIMD, whose Highway target has none.
#include "engine/wasm_double_lanes.h"  // IWYU pragma: keep

HWY_BEFORE_NAMESPACE();
namespace engine {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using namespace fast;

#if HWY_TARGET == HWY_SCALAR || !ENGINE_DOUBLE_LANES
// One lane at a time: no vectors, or none of doubles.
void FastColumnsImpl(const Picture& pic, const float* xs, int columns, int16_t* counts, FastStats& stats) {
  one_lane::Columns(pic, xs, columns, counts, stats);
}

std::vector<FastStepLane> FastStepImpl(const Picture& pic, const std::vector<FastStepStart>& starts) {
  FastStats stats;
  std::vector<FastStepLane> lanes;
  for (const FastStepStart& s : starts) lanes.push_back(one_lane::OneStep(pic, s.x, s.y, s.zx, s.zy, stats));
  return lanes;
}

size_t BareStepsImpl(const Picture&, long) { return 0; }  // not measured one lane at a time
#else

using DF = hn::ScalableTag<float>;  // the lanes: one pixel each
using DH = hn::Half<DF>;            // half of them, for widening
using DD = hn::Repartition<double, DF>;
using DI = hn::RebindToSigned<DD>;
using DI32 = hn::RebindToSigned<DF>;
using VF = hn::Vec<DF>;
using VD = hn::Vec<DD>;
using MF = hn::Mask<DF>;
using MD = hn::Mask<DD>;

// How many float vectors are iterated side by side, to hide the latency of each step.
constexpr size_t kInterleave = 3;
// Every how many steps the lanes are looked at for cycles and for the end at the
// detail (point 7), and for dead lanes to refill (point 6).
constexpr unsigned kCycleEvery = 8;
constexpr unsigned kRefillEvery = 4;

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

// Stores the lanes of v marked in m, leaving the others in memory as they are.
HWY_INLINE void StoreWhere(VF v, MF m, float* to) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  hn::BlendedStore(v, m, DF(), to);
#else
  hn::Store(hn::IfThenElse(m, v, hn::Load(DF(), to)), DF(), to);
#endif
}

// Lanes whose double value is a float midpoint (point 4e).
HWY_INLINE MD Midpoint(VD v) {
  const DD dd;
  const DI di;
  const auto bits = hn::BitCast(di, v);
  return hn::RebindMask(dd, hn::Eq(hn::And(bits, hn::Set(di, kMidpointMask)), hn::Set(di, kMidpointBits)));
}

// Lanes whose double value is a float midpoint, subnormal floats included (point 4e).
// Below 2^-126 the floats are the multiples of 2^-149: v is a midpoint when v 2^149
// (exact, a power of two) lies halfway between two integers. Adding and taking away
// 2^52 rounds a magnitude below 2^52 to an integer, exactly.
HWY_INLINE MD AnyMidpoint(VD v) {
  const DD dd;
  const VD mag = hn::Abs(v);
  const MD tiny = hn::Lt(mag, hn::Set(dd, kLeastNormal));
  if (HWY_LIKELY(hn::AllFalse(dd, tiny))) return Midpoint(v);
  const VD u = hn::Mul(mag, hn::Set(dd, kSubnormalUnitsPerOne));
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

// Whether sum = rnd53(a + c) is exact (point 4e). When |a| >= |c| the subtraction sum - a is
// exact (as in Fast2Sum), so it gives back c only when nothing was lost; when |c| > |a|
// the same holds for sum - c. Both must give back the other operand.
HWY_INLINE MD ExactSum(VD sum, VD a, VD c) { return hn::And(hn::Eq(hn::Sub(sum, a), c), hn::Eq(hn::Sub(sum, c), a)); }

// zx = x2 - y2 + c when x2 - y2 may be inexact in double (point 4f): doubtful unless
// all of [sum - bound, sum + bound] rounds to one float, or sum is a midpoint that the
// exact value is too close to for extended to tell apart (point 4g).
HWY_INLINE MD IntervalDoubt(DH dh, VD sum, VD a, VD x2, VD y2, VD c) {
  const DD dd;
  const VD bound = hn::Mul(hn::Set(dd, kIntervalScale), hn::Add(hn::Abs(a), hn::Abs(sum)));
  const VD lo = hn::PromoteTo(dd, Narrow(dh, hn::Sub(sum, bound)));
  const VD hi = hn::PromoteTo(dd, Narrow(dh, hn::Add(sum, bound)));
  const MD straddles = hn::Not(hn::Eq(lo, hi));
  if (HWY_LIKELY(hn::AllFalse(dd, straddles))) return straddles;
  const VD e1 = hn::Abs(SumError(a, x2, hn::Neg(y2))), e2 = hn::Abs(SumError(sum, a, c));
  const MD midpoint = Midpoint(sum);
  const VD error = hn::Add(hn::Add(e1, e1), e2);
  const MD settled = hn::And(midpoint, hn::Le(error, hn::Mul(hn::Abs(sum), hn::Set(dd, kSettledScale))));
  // Where x2 - y2 was exact after all, point 4e decides.
  const VD zero = hn::Zero(dd);
  const MD exactA = hn::Eq(e1, zero);
  const MD doubt4a = hn::And(midpoint, hn::Not(hn::Eq(e2, zero)));
  return hn::AndNot(settled, hn::Or(hn::And(exactA, doubt4a), hn::AndNot(exactA, straddles)));
}

// Lanes of sum = rnd53(a + c) that point 4d cannot settle: sum below the normal
// floats, not finite, much smaller than a, or within kFarUnits units in its last
// place of a float midpoint.
HWY_INLINE MD NearMidpoint(VD sum, VD a) {
  const DD dd;
  const DI di;
  const VD mag = hn::Abs(sum);
  const MD normal = hn::And(hn::Ge(mag, hn::Set(dd, kLeastNormal)), hn::Lt(mag, hn::Set(dd, HUGE_VAL)));
  const MD settles = hn::And(normal, hn::Le(hn::Abs(a), hn::Mul(mag, hn::Set(dd, kFarRatio))));
  // The low 29 bits of the significand, less 2^28 - kFarUnits: from 0 to 2 kFarUnits
  // within kFarUnits units of the midpoint whose low bits are 2^28.
  const auto low = hn::Sub(hn::And(hn::BitCast(di, sum), hn::Set(di, kMidpointMask)),
                           hn::Set(di, kMidpointBits - kFarUnits));
  const auto near = hn::And(hn::Gt(low, hn::Set(di, -1)), hn::Lt(low, hn::Set(di, 2 * kFarUnits + 1)));
  return hn::Or(hn::Not(settles), hn::RebindMask(dd, near));
}

// Whether point 4d settles zx in every lane of `lanes` (a mask over all N float
// lanes), from the step's sums and differences by halves.
HWY_INLINE bool FarFromMidpoints(MF lanes, VD sumLo, VD aLo, VD sumHi, VD aHi) {
  const DD dd;
  const uint64_t unsettled = MaskBits(dd, NearMidpoint(sumLo, aLo)) | MaskBits(dd, NearMidpoint(sumHi, aHi))
                                                                          << hn::Lanes(dd);
  return (MaskBits(DF(), lanes) & unsettled) == 0;
}

// The least square that a passing lane may have beside c with no test on zx (point 4a):
// max(4, |c|) kCloseFloorScale, or infinity when |c| itself is below it, or c is not
// finite.
inline float CloseFloor(float c) {
  const float mag = std::fabs(c), floor = std::max(4.0f, mag) * kCloseFloorScale;
  return mag >= floor && mag < HUGE_VALF ? floor : HUGE_VALF;
}

// The lanes of the interleaved vectors in memory: for the steps redone in long
// double, and for taking finished pixels out and putting the next ones in.
struct Group {
  static constexpr size_t kMax = hn::MaxLanes(DF()) * kInterleave;
  HWY_ALIGN int32_t pixel[kMax];  // the pixel the lane works on (column * kRows + row); -1 for none
  HWY_ALIGN float zx[kMax];
  HWY_ALIGN float zy[kMax];
  HWY_ALIGN float n[kMax];
  HWY_ALIGN float live[kMax];
  HWY_ALIGN float oldZx[kMax];
  HWY_ALIGN float oldZy[kMax];
  HWY_ALIGN float oldN[kMax];
  HWY_ALIGN float wasLive[kMax];
  HWY_ALIGN float cy[kMax];          // y of the row: the Mandelbrot constant, the Julia start
  HWY_ALIGN float cx[kMax];          // x of the column: the Mandelbrot constant, the Julia start
  HWY_ALIGN float closeFloor[kMax];  // CloseFloor(c) of the lane's c (point 4a)
  HWY_ALIGN double cxWide[kMax];     // c of the zx update in double, by halves of each vector
  HWY_ALIGN float savedZx[kMax];     // an earlier z of the lane's orbit (point 7); NaN for none
  HWY_ALIGN float savedZy[kMax];
  HWY_ALIGN float saveAt[kMax];  // the n at which the next z is saved
  int32_t touched[kMax];         // the last pixel of the lane with a step done in long double
  // ZxDoubts's answer for the vector being stepped.
  uint8_t zxBitsLo[hn::MaxLanes(hn::Repartition<double, DF>()) / 8 + 8];
  uint8_t zxBitsHi[hn::MaxLanes(hn::Repartition<double, DF>()) / 8 + 8];
};

// The Group of the columns and of the bare step, one per thread and instruction set,
// for both sets. In thread_local storage, whose address the steps use directly (a
// Group reached through a pointer, on the stack or the heap, cost 3 to 4% on dust),
// but only once: a new thread's thread_local storage is zeroed by the thread that
// starts it, on the new thread's fresh stack, so the drawing thread zeroes and faults
// in all of every worker's before it can start the next.
thread_local Group tGroup;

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
    if (g.touched[j] != g.pixel[j]) g.touched[j] = g.pixel[j], ++stats.fallbackPixels;
    ++stats.extendedSteps;
  }
}

// How the Julia zy = 2 zx zy + YPivot is rounded, fixed for the picture (points 4c, 4e).
enum class JuliaZy {
  kProduct,   // YPivot = 0: the exact product rounded once, in float
  kFused,     // kFusedPivotMin <= |YPivot| < inf on a target with FMA: one fused rounding
  kMidpoint,  // |YPivot| >= kNormalOnlyPivotMin: in double, a result below 2^-126 is 0
  kAny,       // in double, subnormal results included
};

// What every step of one call uses.
struct Constants {
  VF four, one, zero, gapScale, negligibleScale;
  VF detail;             // D, the count of a point that never escapes
  VF juliaPy, fusedLow;  // YPivot, and |YPivot| kFusedProductScale (point 4c)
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
  // Whether x2 - y2 is exact in double (point 4e).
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
HWY_INLINE void Step(const Picture& pic, const Constants& c, VF cy, Group& g, size_t base, Lanes& v, FastStats& stats) {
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
  // 2^27 of each other: zx is exact in double (point 4a); or one square at most 2^-67
  // times the other: zx is the sum of two floats, rounded as the reference does (4b).
  const VF big = hn::Max(x2, y2), small = hn::Min(x2, y2);
  const MF closeAll = hn::Or(hn::Ge(small, closeFloor), hn::Le(hn::Mul(small, c.negligibleScale), big));
  const MF notClose = hn::AndNot(closeAll, passed);
  // Julia: 2 zx, and the passing lanes whose zy may not be fused (point 4c).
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
    // When point 4d settles zx in every lane that is not close, ZxDoubts is not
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
    // zy = zx * zy * 2 + YPivot: an exact product and one rounding (points 4c, 4e).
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

// Every kCycleEvery-th step (point 7): a live lane back at its saved z repeats itself
// for ever and is done with count D; then the z of every live lane that has reached
// its saving point is saved, and that point doubled. This is Brent's cycle finding,
// its gaps growing until they hold a multiple of the period; looking only every
// eighth step finds a cycle of period p at most 8p steps later, and costs the orbits
// that escape (most of them) a look every eighth step only. False when no lane is
// live.
HWY_INLINE bool Cycles(const Constants& c, Group& g, size_t base, Lanes& v, FastStats& stats) {
  const DF df;
  // Lanes that passed test L stepped on for at most seven steps, their count running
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
  StoreWhere(v.zx, save, g.savedZx + base);
  StoreWhere(v.zy, save, g.savedZy + base);
  StoreWhere(hn::Add(at, at), save, g.saveAt + base);
  return !hn::AllFalse(df, v.live);
}

// Moves the first lanes of `from` into the lanes of `to` marked in `lanes`, in lane
// order (the rest keep old's values): how the next pixels enter the dead lanes.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
HWY_INLINE VF Expand(MF lanes, VF from, VF old) { return VF{_mm512_mask_expand_ps(old.raw, lanes.raw, from.raw)}; }
HWY_INLINE hn::Vec<DI32> Expand(hn::Mask<DI32> lanes, hn::Vec<DI32> from, hn::Vec<DI32> old) {
  return hn::Vec<DI32>{_mm512_mask_expand_epi32(old.raw, lanes.raw, from.raw)};
}
// The lanes of `from` marked in `lanes`, in lane order, from lane 0 on.
HWY_INLINE hn::Vec<DI32> Compress(hn::Mask<DI32> lanes, hn::Vec<DI32> from) { return hn::Compress(from, lanes); }
#else
// Without an expand instruction: a lane lookup, its indices from a table by the
// mask's bits (at most eight lanes).
// (Highway's own Compress for eight lanes copies its table to the stack each time.)
struct LaneTables {
  uint8_t expand[256][8];    // for each mask, the lane of `from` that each marked lane takes
  uint8_t compress[256][8];  // for each mask, the marked lanes in order
};
constexpr LaneTables MakeLaneTables() {
  LaneTables t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned taken = 0;
    for (unsigned i = 0; i < 8; ++i) {
      t.expand[m][i] = uint8_t(m >> i & 1 ? taken : i);
      if (m >> i & 1) t.compress[m][taken++] = uint8_t(i);
    }
  }
  return t;
}
inline constexpr LaneTables kLaneTables = MakeLaneTables();

template <class D>
HWY_INLINE hn::Vec<D> Permuted(D d, hn::Vec<D> from, const uint8_t* lanes) {
  static_assert(hn::MaxLanes(D()) <= 8, "the tables hold eight lanes");
  const hn::RebindToSigned<D> di;
  const hn::Rebind<uint8_t, decltype(di)> d8;
  return hn::TableLookupLanes(from, hn::IndicesFromVec(d, hn::PromoteTo(di, hn::LoadU(d8, lanes))));
}
HWY_INLINE VF Expand(MF lanes, VF from, VF old) {
  return hn::IfThenElse(lanes, Permuted(DF(), from, kLaneTables.expand[MaskBits(DF(), lanes)]), old);
}
HWY_INLINE hn::Vec<DI32> Expand(hn::Mask<DI32> lanes, hn::Vec<DI32> from, hn::Vec<DI32> old) {
  return hn::IfThenElse(lanes, Permuted(DI32(), from, kLaneTables.expand[MaskBits(DI32(), lanes)]), old);
}
HWY_INLINE hn::Vec<DI32> Compress(hn::Mask<DI32> lanes, hn::Vec<DI32> from) {
  return Permuted(DI32(), from, kLaneTables.compress[MaskBits(DI32(), lanes)]);
}
#endif

// The vector CloseFloor, lane by lane.
HWY_INLINE VF CloseFloors(VF c) {
  const DF df;
  const VF mag = hn::Abs(c), floor = hn::Mul(hn::Max(hn::Set(df, 4.0f), mag), hn::Set(df, kCloseFloorScale));
  const VF inf = hn::Set(df, HUGE_VALF);
  return hn::IfThenElse(hn::And(hn::Ge(mag, floor), hn::Lt(mag, inf)), floor, inf);
}

// The pixels of the columns one call computes, column after column, top to bottom,
// and where the next to start is.
struct Queue {
  const float* xs;  // x of each column
  size_t columns;
  size_t total;                                          // columns * kRows
  size_t next = 0;                                       // the next pixel to start
  size_t row = 0, column = 0;                            // its row and column
  HWY_ALIGN float rows[2 * kRows + hn::MaxLanes(DF())];  // RowTable twice: N rows from any row on
  // Finished pixels, each as its pixel | count << kCountShift, until written out.
  static constexpr size_t kFinishedMax = 512;
  static constexpr int kCountShift = 17;  // above every pixel of a call (kColumns * kRows < 2^17)
  size_t finished = 0;
  int32_t finishedPixels[kFinishedMax + hn::MaxLanes(DF())];
};
static_assert(size_t(kColumns) * kRows < size_t(1) << Queue::kCountShift, "a pixel fits below the count");

// Writes out the counts of the finished pixels.
HWY_NOINLINE void WriteFinished(Queue& q, int16_t* counts) {
  for (size_t i = 0; i < q.finished; ++i) {
    const int32_t e = q.finishedPixels[i];
    counts[e & ((1 << Queue::kCountShift) - 1)] = int16_t(e >> Queue::kCountShift);
  }
  q.finished = 0;
}

// Takes the finished pixels out of the dead lanes of vector `slot` (their counts go
// to counts) and starts the next pixels in them, in order, while there are any;
// lanes left without one idle with NaN and pixel -1.
template <bool kJulia>
HWY_INLINE void RefillSlot(const Constants& c, Queue& q, Group& g, size_t slot, Lanes& v, VF& cy, int16_t* counts) {
  const DF df;
  const DI32 di;
  const size_t N = hn::Lanes(df), base = slot * N;
  const MF dead = hn::Not(v.live);
  const hn::Mask<DI32> deadI = hn::RebindMask(di, dead);
  const auto pixel = hn::Load(di, g.pixel + base);
  // (A lane that passed test L may have stepped on past D until Cycles saw it.)
  const auto finished = hn::And(deadI, hn::Gt(pixel, hn::Set(di, -1)));
  const auto entry = hn::Or(pixel, hn::ShiftLeft<Queue::kCountShift>(hn::ConvertTo(di, hn::Min(v.n, c.detail))));
  hn::StoreU(Compress(finished, entry), di, q.finishedPixels + q.finished);
  q.finished += hn::CountTrue(di, finished);
  if (q.finished > Queue::kFinishedMax - hn::Lanes(di)) WriteFinished(q, counts);
  // The next N pixels in line: those of this column, then of the next; NaN past the last.
  const auto iota = hn::Iota(di, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float x = q.column < q.columns ? q.xs[q.column] : nan;
  const float nextX = q.column + 1 < q.columns ? q.xs[q.column + 1] : nan;
  const auto ids = hn::Add(iota, hn::Set(di, int32_t(q.next)));
  const hn::Mask<DI32> valid = hn::Lt(ids, hn::Set(di, int32_t(q.total)));
  const MF validF = hn::RebindMask(df, valid);
  const MF inColumn = hn::RebindMask(df, hn::Lt(iota, hn::Set(di, int32_t(kRows - q.row))));
  const VF nanV = hn::Set(df, nan);
  const VF qx = hn::IfThenElse(validF, hn::IfThenElse(inColumn, hn::Set(df, x), hn::Set(df, nextX)), nanV);
  const VF qy = hn::IfThenElse(validF, hn::LoadU(df, q.rows + q.row), nanV);
  const auto newPixel = Expand(deadI, hn::IfThenElse(valid, ids, hn::Set(di, -1)), pixel);
  hn::Store(newPixel, di, g.pixel + base);
  if constexpr (kJulia) {
    v.zx = Expand(dead, qx, v.zx);
    v.zy = Expand(dead, qy, v.zy);
  } else {
    const VF zero = hn::IfThenElse(validF, c.zero, nanV);
    v.zx = Expand(dead, zero, v.zx);
    v.zy = Expand(dead, zero, v.zy);
    const VF cx = Expand(dead, qx, hn::Load(df, g.cx + base));
    hn::Store(cx, df, g.cx + base);
    hn::Store(CloseFloors(cx), df, g.closeFloor + base);
    const DH dh;
    const DD dd;
    hn::Store(hn::PromoteTo(dd, hn::LowerHalf(dh, cx)), dd, g.cxWide + base);
    hn::Store(hn::PromoteTo(dd, hn::UpperHalf(dh, cx)), dd, g.cxWide + base + hn::Lanes(dd));
    cy = Expand(dead, qy, cy);
    hn::Store(cy, df, g.cy + base);
  }
  v.n = hn::IfThenElse(dead, c.one, v.n);
  v.live = hn::RebindMask(df, hn::Gt(newPixel, hn::Set(di, -1)));
  // A new pixel's orbit has no saved z yet (point 7).
  StoreWhere(nanV, dead, g.savedZx + base);
  StoreWhere(nanV, dead, g.savedZy + base);
  StoreWhere(hn::Set(df, float(kFirstSave)), dead, g.saveAt + base);
  const size_t started = std::min(size_t(hn::CountTrue(df, dead)), q.total - std::min(q.next, q.total));
  q.next += started;
  q.row += started;
  if (q.row >= size_t(kRows)) q.row -= size_t(kRows), ++q.column;
}

// Refills vector `slot` (RefillSlot) once at least refillAt of its lanes are dead,
// and then tells whether it is live.
template <bool kJulia>
HWY_INLINE void RefillIfWorth(const Constants& c, Queue& q, Group& g, size_t slot, Lanes& v, VF& cy, int16_t* counts,
                              size_t refillAt, bool& live) {
  const DF df;
  if (hn::Lanes(df) - hn::CountTrue(df, v.live) < refillAt) return;
  RefillSlot<kJulia>(c, q, g, slot, v, cy, counts);
  live = !hn::AllFalse(df, v.live);
}

// The lanes' state in the group's arrays, for Gather.
HWY_INLINE void StoreSlot(const Constants& c, Group& g, size_t base, const Lanes& v, VF cy) {
  const DF df;
  hn::Store(v.zx, df, g.zx + base);
  hn::Store(v.zy, df, g.zy + base);
  hn::Store(v.n, df, g.n + base);
  hn::Store(hn::IfThenElseZero(v.live, c.one), df, g.live + base);
  hn::Store(cy, df, g.cy + base);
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
HWY_INLINE void StepAll(const Picture& pic, Queue& q, const Constants& c, Group& g, int16_t* counts,
                        std::index_sequence<k...>, FastStats& stats) {
  constexpr size_t K = sizeof...(k);
  const DF df;
  const size_t N = hn::Lanes(df);
  const size_t refillAt = std::max<size_t>(1, N / 4);  // dead lanes that make a refill worth it
  Lanes v[K];
  VF cy[K];
  for (size_t i = 0; i < K * N; ++i) g.pixel[i] = -1, g.touched[i] = -1;
  ((v[k].live = hn::FirstN(df, 0), v[k].n = c.one, cy[k] = c.zero, RefillSlot<kJulia>(c, q, g, k, v[k], cy[k], counts)),
   ...);
  bool live[K] = {!hn::AllFalse(df, v[k].live)...};
  unsigned step = 1;
  // While pixels are left to start, every vector is refilled before it dies: all
  // are stepped, and the lanes are looked at only every kRefillEvery-th step.
  if (q.next < q.total && (live[k] && ...)) {
    for (;;) {
      for (unsigned s = 0; s < kRefillEvery; ++s) (Step<kJulia>(pic, c, cy[k], g, k * N, v[k], stats), ...);
      step += kRefillEvery;
      if ((step - 1) % kCycleEvery == 0) ((live[k] = Cycles(c, g, k * N, v[k], stats)), ...);
      (RefillIfWorth<kJulia>(c, q, g, k, v[k], cy[k], counts, refillAt, live[k]), ...);
      if (q.next >= q.total || !(live[k] && ...)) break;
    }
  }
  for (; (live[k] || ...); ++step) {
    // A vector is known dead only every fourth step; until then it steps dead lanes,
    // which nothing reads.
    ((live[k] ? Step<kJulia>(pic, c, cy[k], g, k * N, v[k], stats) : void()), ...);
    if (step % kCycleEvery == 0) ((live[k] = live[k] && Cycles(c, g, k * N, v[k], stats)), ...);
    // Looking for dead lanes every fourth step costs a lane at most three idle steps.
    if (q.next < q.total && step % kRefillEvery == 0) {
      (RefillIfWorth<kJulia>(c, q, g, k, v[k], cy[k], counts, refillAt, live[k]), ...);
    } else if (K > 1 && q.next >= q.total && step % kRefillEvery == 0 && (size_t(live[k]) + ...) > 1 &&
               ((live[k] ? hn::CountTrue(df, v[k].live) : 0) + ...) <= N) {
      ((RefillSlot<kJulia>(c, q, g, k, v[k], cy[k], counts), StoreSlot(c, g, k * N, v[k], cy[k])), ...);
      Gather(g, K * N, N);
      ((LoadSlot(g, k * N, v[k], cy[k]), live[k] = !hn::AllFalse(df, v[k].live)), ...);
    }
  }
  // Every lane is dead now: take the last pixels out.
  ((RefillSlot<kJulia>(c, q, g, k, v[k], cy[k], counts)), ...);
  WriteFinished(q, counts);
}

// What every step of a picture uses.
inline Constants MakeConstants(const Picture& pic) {
  const DF df;
  const DD dd;
  Constants c;
  c.four = hn::Set(df, 4.0f), c.one = hn::Set(df, 1.0f), c.zero = hn::Zero(df);
  c.gapScale = hn::Set(df, kExactGapScale);
  c.negligibleScale = hn::Set(df, kNegligibleScale);
  c.detail = hn::Set(df, float(pic.D));
  c.juliaCy = hn::Set(dd, double(pic.YPivot));
  c.juliaPy = hn::Set(df, pic.YPivot);
  const float py = std::fabs(pic.YPivot);
  c.fusedLow = hn::Set(df, py * kFusedProductScale);
  c.zyRule = pic.YPivot == 0.0f                                         ? JuliaZy::kProduct
             : HWY_NATIVE_FMA && py >= kFusedPivotMin && py < HUGE_VALF ? JuliaZy::kFused
             : py >= kNormalOnlyPivotMin                                ? JuliaZy::kMidpoint
                                                                        : JuliaZy::kAny;
  return c;
}

template <bool kJulia>
HWY_NOINLINE void ColumnsImpl(const Picture& pic, const float* xs, int columns, int16_t* counts, FastStats& stats) {
  if (pic.L < 1) {
    // No test at all: every count is 1.
    for (int i = 0; i < columns * kRows; ++i) counts[i] = 1;
    return;
  }
  const Constants c = MakeConstants(pic);
  Group& g = tGroup;
  for (size_t i = 0; i < Group::kMax; ++i) {
    g.cx[i] = kJulia ? pic.XPivot : 0.0f;  // set per pixel in Mandelbrot lanes
    g.closeFloor[i] = CloseFloor(g.cx[i]);
    g.cxWide[i] = double(g.cx[i]);
  }
  Queue q;
  q.xs = xs, q.columns = size_t(columns), q.total = size_t(columns) * kRows;
  q.next = q.row = q.column = q.finished = 0;
  std::copy(pic.RowTable, pic.RowTable + kRows, q.rows);
  std::copy(pic.RowTable, pic.RowTable + kRows, q.rows + kRows);
  StepAll<kJulia>(pic, q, c, g, counts, std::make_index_sequence<kInterleave>(), stats);
}

void FastColumnsImpl(const Picture& pic, const float* xs, int columns, int16_t* counts, FastStats& stats) {
  if (pic.set == SetKind::kJulia) {
    ColumnsImpl<true>(pic, xs, columns, counts, stats);
  } else {
    ColumnsImpl<false>(pic, xs, columns, counts, stats);
  }
}

// One step of one vector whose lane i holds the z of starts[i % starts.size()] and
// that start's pixel, as the columns take it (for the tests).
template <bool kJulia>
std::vector<FastStepLane> StepImpl(const Picture& pic, const std::vector<FastStepStart>& starts) {
  const DF df;
  const size_t N = hn::Lanes(df);
  const Constants c = MakeConstants(pic);
  Group g{};  // on the stack: one step, not timed
  for (size_t i = 0; i < N; ++i) {
    const FastStepStart& s = starts[i % starts.size()];
    g.cx[i] = kJulia ? pic.XPivot : s.x;
    g.closeFloor[i] = CloseFloor(g.cx[i]);
    g.cxWide[i] = double(g.cx[i]);
    g.cy[i] = s.y, g.zx[i] = s.zx, g.zy[i] = s.zy, g.n[i] = 1.0f, g.live[i] = 1.0f;
    g.pixel[i] = 0, g.touched[i] = -1;
  }
  Lanes v;
  VF cy;
  LoadSlot(g, 0, v, cy);
  FastStats stats;
  Step<kJulia>(pic, c, cy, g, 0, v, stats);
  hn::Store(v.zx, df, g.zx);
  hn::Store(v.zy, df, g.zy);
  hn::Store(hn::IfThenElseZero(v.live, c.one), df, g.live);
  std::vector<FastStepLane> lanes(N);
  for (size_t i = 0; i < N; ++i) lanes[i] = FastStepLane{g.zx[i], g.zy[i], g.live[i] != 0.0f};
  return lanes;
}

std::vector<FastStepLane> FastStepImpl(const Picture& pic, const std::vector<FastStepStart>& starts) {
  return pic.set == SetKind::kJulia ? StepImpl<true>(pic, starts) : StepImpl<false>(pic, starts);
}

// The bare common step, for the benchmark: the kInterleave vectors side by side as
// StepAll steps them, started on the first pixels of the picture, but with no
// refill, no cycle finding and no end: lanes that escape go on with their garbage
// (which never asks for a redo), so that every step costs what the common one does.
template <bool kJulia, size_t... k>
HWY_NOINLINE size_t BareSteps(const Picture& pic, long laneSteps, std::index_sequence<k...>) {
  constexpr size_t K = sizeof...(k);
  const DF df;
  const size_t N = hn::Lanes(df);
  const Constants c = MakeConstants(pic);
  Group& g = tGroup;  // as the columns reach theirs, so that the steps cost the same
  for (size_t i = 0; i < K * N; ++i) {
    const float x = ColumnX(pic, kFirstColumn + int(i / kRows)), y = pic.RowTable[i % kRows];
    g.cx[i] = kJulia ? pic.XPivot : x;
    g.closeFloor[i] = CloseFloor(g.cx[i]);
    g.cxWide[i] = double(g.cx[i]);
    g.cy[i] = y, g.zx[i] = kJulia ? x : 0.0f, g.zy[i] = kJulia ? y : 0.0f, g.n[i] = 1.0f, g.live[i] = 1.0f;
    g.pixel[i] = -1, g.touched[i] = -1;
  }
  Lanes v[K];
  VF cy[K];
  (LoadSlot(g, k * N, v[k], cy[k]), ...);
  FastStats stats;
  const long steps = laneSteps / long(K * N);
  for (long s = 0; s < steps; ++s) (Step<kJulia>(pic, c, cy[k], g, k * N, v[k], stats), ...);
  (hn::Store(v[k].n, df, g.n + k * N), ...);  // the steps' results are kept
  return N;
}

size_t BareStepsImpl(const Picture& pic, long laneSteps) {
  return pic.set == SetKind::kJulia ? BareSteps<true>(pic, laneSteps, std::make_index_sequence<kInterleave>())
                                    : BareSteps<false>(pic, laneSteps, std::make_index_sequence<kInterleave>());
}

#endif  // HWY_TARGET == HWY_SCALAR || !ENGINE_DOUBLE_LANES

}  // namespace HWY_NAMESPACE
}  // namespace engine
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace engine {

// What was compiled, best first; the last is the build's own baseline, which every
// processor that runs this binary has.
const FastVariant kFastVariants[] = {
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX3) && HWY_STATIC_TARGET != HWY_AVX3
    {HWY_AVX3, &N_AVX3::FastColumnsImpl, &N_AVX3::FastStepImpl, &N_AVX3::BareStepsImpl},
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX2) && HWY_STATIC_TARGET != HWY_AVX2
    {HWY_AVX2, &N_AVX2::FastColumnsImpl, &N_AVX2::FastStepImpl, &N_AVX2::BareStepsImpl},
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_SSE4) && HWY_STATIC_TARGET != HWY_SSE4
    {HWY_SSE4, &N_SSE4::FastColumnsImpl, &N_SSE4::FastStepImpl, &N_SSE4::BareStepsImpl},
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_SSSE3) && HWY_STATIC_TARGET != HWY_SSSE3
    {HWY_SSSE3, &N_SSSE3::FastColumnsImpl, &N_SSSE3::FastStepImpl, &N_SSSE3::BareStepsImpl},
#endif
    {HWY_STATIC_TARGET, &HWY_STATIC_DISPATCH(FastColumnsImpl), &HWY_STATIC_DISPATCH(FastStepImpl),
     &HWY_STATIC_DISPATCH(BareStepsImpl)},
};
const size_t kFastVariantCount = sizeof kFastVariants / sizeof kFastVariants[0];

}  // namespace engine
#endif  // HWY_ONCE
