#pragma once
// Why the fast path's counts equal the reference loop's, and the thresholds of that
// argument, each named once here and used by both paths: the vector path
// (fast_vector.cpp) and the one-lane path (fast_one_lane.cpp). Each threshold is
// given beside the edge the argument proves for it ("edge" below): moved up to that
// edge it stays safe, and a trap in tests/engine_fast_test.cpp stands just past it,
// or as near as operands can be built. tools/fast-path-mutations.sh moves each one
// to its edge (every test must pass) and past it (some test must fail).
//
// The argument
// ------------
// The reference keeps every value as a float and evaluates each right-hand side with
// a 64-bit significand ("extended"), rounding once when storing. Here each SIMD lane
// carries one pixel's floats; a step is computed in float and double arithmetic
// wherever that is shown below to store the very same floats and to take the very
// same decision, and otherwise that step of those lanes is done by the reference's
// own step function in extended. By induction over the steps every live lane then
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
//    the reference's. sf = 4 (which includes the exception) sends the step to extended.
//    NaN and infinity fail every comparison in every format alike.
//
// 4. The updates with a wider value: zx = x2 - y2 + c (c = x, or XPivot) and, in the
//    Julia engines, zy = zx * zy * 2 + YPivot. Let W be the exact value of the right side.
//    The reference stores rnd24(E) with E its extended evaluation; the lanes compute Dd
//    in double and store rnd24(Dd). Three facts serve the points below.
//    Lemma: for q in {53, 64}, rnd24(rnd_q(W)) differs from rnd24(W) only when rnd_q(W)
//    is a midpoint different from W. (Every midpoint lies on the q-bit grid; rounding to
//    nearest cannot step over a grid point, so W and rnd_q(W) lie on one side of every
//    midpoint except one that rnd_q(W) lands on.) And when rnd64(W) is a midpoint m
//    other than W, then |W - m| is below half a 64-bit unit of m, far below half a
//    53-bit unit, so rnd53(W) = m as well.
//    Midpoints in double: a double of magnitude at least 2^-126 is a midpoint exactly
//    when the low 29 bits of its significand are 1 followed by 28 zeros (kMidpointMask,
//    kMidpointBits; the overflow threshold 2^128 - 2^103 included). Below 2^-126 the
//    floats are the multiples of 2^-149 and the midpoints the odd multiples of 2^-150,
//    which both the double and the extended grids there hold, so the lemma stands as it
//    is; the test is then whether Dd 2^149 lies halfway between two integers.
//    Two roundings: with ad = rnd53(x2 - y2) and Dd = rnd53(ad + c),
//    |Dd - W| <= 2^-53 (|ad| + |Dd|) and |E - W| <= 2^-64 (|x2 - y2| + |E|), so
//    |Dd - E| < 2^-52.9 (|ad| + |Dd|).
//    The points are lettered in the order the vector step asks them (see the map below).
//    a) Most steps need no test at all: when x2, y2 and |c| lie within a factor 2^27
//       of each other, W is a multiple of 2^(e - 23), 2^e being the smallest of the
//       three's leading powers of two (every float is a multiple of 2^-23 times its
//       leading power, subnormals included), and |W| <= max(x2, y2) + |c| < 2^(e + 29),
//       so W has at most 52 significant bits: x2 - y2 and W are exact in double and in
//       extended, and Dd = E = W. (Edge: a factor 2^28, kCloseFloorScale = 2^-28, still
//       gives |W| < 2^(e + 30), 53 bits; one bit of slack.) The factor is tested with
//       one comparison a step: a lane that passes its test without doubt has
//       x2 + y2 < 4 exactly (point 3),
//       so both squares are below M = max(4, |c|); each lane holds the floor
//       F = M kCloseFloorScale (2^-27; exact: M >= 4), and when the smaller square is at
//       least F and |c| >= F too, all three lie in [F, M]. Where |c| < F, c is not
//       finite, or c is 0, F is infinity and the step takes the later points; so do
//       squares below F, zeros and NaN among them.
//    b) When the smaller square is at most 2^-67 times the larger (small kNegligibleScale
//       <= big), 2^e being the larger's leading power, rnd64(x2 - y2) = rnd53(x2 - y2)
//       = x2 or -y2, the larger with its sign. Edge: 2^65. With small <= 2^-65 big, when
//       big is not a power of two small < 2^-65 2^(e + 1) = 2^(e - 64), under half the
//       spacing 2^(e - 63) of the 64-bit numbers on both sides of big; when big = 2^e,
//       small <= 2^(e - 65), at most half the spacing 2^(e - 64) of those below it, and a
//       tie goes to 2^e, whose significand is even. The 53-bit numbers are sparser
//       still. Then both sides round the sum of two floats twice, through 64 or 53
//       bits, which gives the correctly rounded sum as in point 2: rnd24(Dd) = rnd24(E),
//       no test. (Scaling up a float below 4 by 2^67 is exact.) Past the edge: with
//       big = 4 - 2^-21 and small = 2^-63 (1 + 2^-23), just over half a 64-bit unit of
//       big, big / small = 2^65 (1 - 2^-22) and the extended difference is not big.
//    c) The Julia zy without double. W = P + YPivot with P = 2 zx zy exact in 48 bits.
//       YPivot = 0: E = P and Dd = P, so zy = rnd24(P), one float multiplication.
//       Otherwise, on a target with a fused multiply-add: floats are integers times
//       powers of two, so P is a multiple of 2^(eP - 47) and YPivot of 2^(ep - 23), with
//       2^eP <= |P| < 2^(eP + 1) and likewise ep; W then spans at most 64 bits when
//       ep - 15 <= eP <= ep + 39, and E = W: the reference stores rnd24(W), which is
//       what one fused rounding of 2 zx * zy + YPivot returns, subnormals included. For
//       a lane that passes its test |P| <= zx^2 + zy^2 < 4 + 2^-20, so eP <= 2 <= ep + 39
//       when |YPivot| >= kFusedPivotMin (2^-36). The other bound is tested on
//       tf = rnd24(P): tf >= |YPivot| kFusedProductScale (2^-14; a normal float, exact)
//       gives |P| > |YPivot| 2^-15, so eP >= ep - 15. A vector with a passing lane below
//       it takes the double path of e). Edges: kFusedPivotMin = 2^-37 (eP <= 2 <= ep + 39
//       still), and kFusedProductScale just above 2^-15: tf > 2^(ep - 15) makes
//       |P| > 2^(ep - 15) too, tf being a float. Past them: YPivot 2^-40.42 with P in
//       [2, 4), and P = 2^-16.09 YPivot, each needing 65 bits or more and within 2^-63
//       of a midpoint.
//    d) A quick sufficient condition for f), asked before it: Dd >= 2^-126 in magnitude
//       and finite, |ad| <= kFarRatio |Dd| (64), and the low 29 bits of Dd's significand
//       more than kFarUnits (127) away from 2^28. Write u for Dd's unit in the last place
//       and 2^e <= |Dd| < 2^(e + 1). The midpoints of that binade are the doubles whose
//       low 29 bits are 2^28, and those of the neighbouring binades lie at least 2^27 u
//       away. It is shown that Dd and E round to one float, in two cases.
//       |ad| < 2 |Dd|: the bound for two roundings gives |Dd - E| < 2^-52.9 (|ad| + |Dd|)
//       < 2^-52.9 3 2^(e + 1) < 3.3 u, so no midpoint lies between Dd and E or on either
//       when none is within 3 u of Dd. Edge: kFarUnits = 3.
//       |ad| >= 2 |Dd|: then only Dd's not being a midpoint is needed, as long as
//       |ad| < 2^(e + 28); |ad| <= kFarRatio |Dd| < kFarRatio 2^(e + 1) makes it so up to
//       the edge kFarRatio = 2^27. Let B and S be the larger and the smaller square,
//       2^k <= |x2 - y2| < 2^(k + 1) (so e <= k <= e + 27), g = 2^(k - 52) and h = 2^(k -
//       63)
//       the double and the extended grids there. |c| >= |ad| - |Dd| >= 2^e, and B >= 2^k,
//       so B and c are multiples of 2^(e - 23); ad and c are multiples of u, so Dd = ad + c
//       exactly, and likewise rnd64(x2 - y2) + c is exact in extended: Dd = W - e1 and
//       E = W - e1' with e1' the error of rnd64(x2 - y2). As B is a multiple of g and h,
//       |e1| and |e1'| are the distances from S to the nearest multiple of g and of h.
//       Every midpoint m near Dd (within 2^(e - 25)) is a multiple of 2^(e - 25), so
//       W - m = (+-B + c - m) -+ S is S's distance (with a sign) from a multiple of
//       2^(e - 25), itself a multiple of g and of h: |W - m| >= |e1|, |e1'|. So Dd and E
//       lie on W's side of every such m, or on it. If Dd is not a midpoint, neither is W
//       (else e1 = 0, Dd = W), nor E: E = m would put S within h / 2 of a multiple of g,
//       onto which x2 - y2 would then round in double too, making Dd = m. So all three
//       round to one float.
//       Past 2^29 the ratio fails: with c = -x2 (x2 = 2 + 2^-22) and y2 an odd float
//       just below 2^-28, Dd = -rnd53(y2) is the next float, with |ad| = 2^29 (1 + 2^-11.5)
//       |Dd|. (Between 2^27 and 2^29, and below 3 units, nothing is shown either way;
//       kFarUnits = -1 lets Dd itself be a midpoint, which a trap catches.)
//       Where some lane that is not settled by a) or b) misses this condition, the tests
//       of e) to g) are made for the whole vector.
//    e) One rounding each way: the Julia zy in double, whose product p = 2 zx zy is
//       exact in both formats (E = rnd64(W), Dd = rnd53(W)); and zx when a = x2 - y2 is
//       exact in double (and so in extended), which holds when the two squares are within
//       a factor 2^28 of each other (big kExactGapScale <= small: their difference then
//       spans at most 53 bits) or one of them is 0. (Edge: 2^-29. With big in
//       [2^b, 2^(b + 1)) and small >= 2^(b - 29), small's unit is at least 2^(b - 52) and
//       the difference is a multiple of it below 2^(b + 1). At 2^-29.9 it fails.)
//       By the lemma, when Dd is not a midpoint neither rounding landed on one, and
//       rnd24(Dd) = rnd24(W) = rnd24(E).
//       When Dd is a midpoint but the double addition was exact, Dd = W = E and all
//       round the same value. Only an inexact landing on a midpoint sends the step to
//       extended (exactness is asked only once some lane is on a midpoint).
//       Below 2^-126: for zx no test is needed there, W being a multiple of 2^-149
//       below 2^-126, exact in double. For the Julia zy, whose zy stays subnormal on some
//       views for the whole orbit, the test is made (rounding to float there is rounding
//       to a multiple of 2^-149, ties to even, in every format alike), except when
//       |YPivot| >= kNormalOnlyPivotMin (2^-60): a non-zero W is then at least 2^-108
//       (its grid when |P| >= |YPivot| / 2) or above |YPivot| / 2. (Edge: 2^-78, where
//       that grid is 2^-126. Past it: a W 2^-185 from a midpoint among the subnormal
//       floats, with |YPivot| = 2^-127.)
//    f) zx when x2 - y2 may be inexact in double: both sides round twice. Taking the
//       bound for two roundings as kIntervalScale (|ad| + |Dd|) (2^-50) also absorbs the
//       roundings of lo = Dd - bound and hi = Dd + bound themselves. (Edge: 2^-51, as
//       2^-52.9 + 2^-53 < 2^-51.9; past it, at 2^-54, a trap's E lies outside.)
//       Rounding to float is monotonic: where lo and hi round to one float, so do E and
//       Dd, which lie between; otherwise the step goes to extended, unless g) settles
//       it. This also covers subnormal results, infinities and NaN (a NaN compares
//       unequal).
//    g) Views hugging the real axis make y2 tiny beside x2, and Dd is then often a
//       midpoint m that the interval of f) straddles. The reference stores rnd24(E)
//       with E = rnd64(rnd64(x2 - y2) + c). With e1 = (x2 - y2) - ad and
//       e2 = (ad + c) - Dd, both exact by TwoSum, W - Dd = e1 + e2. The first
//       extended rounding moves x2 - y2 by at most |e1|, since ad is itself one of
//       the values it may round to; so |rnd64(x2 - y2) + c - m| <= 2 |e1| + |e2|.
//       When that sum, computed in double, is at most kSettledScale |m| (2^-66), E = m,
//       and the reference stores m rounded to even, as narrowing Dd = m does. Such lanes
//       are not in doubt. Edge: 2^-65. With 2^e < |m| <= 2^(e + 1) - 2^(e - 24) (m is a
//       midpoint), the true sum is at most 2^-65 |m| (1 + 2^-52) < 2^(e - 64), under half
//       the spacing 2^(e - 63) of the 64-bit numbers around m. Past the edge: x2 = 2^-24,
//       y2 = 2^-64 (1 + 2^-22) and c = 2 - 2^-23 make m = 2 - 2^-24 with 2 |e1| + |e2|
//       = 2^-64 + 2^-85, 2^-65 (1 + 2^-20.9) |m|, and E is the 64-bit number below m.
//       Where e1 = 0 (x2 - y2 exact in double, so in extended) point e) applies as it
//       stands: doubt only for a midpoint with e2 != 0.
//    A zero's sign, were it ever to differ, could not matter: it changes no later
//    square, test, or non-zero sum.
//
// 5. No fused multiply-add but the one of point 4c, and no flush-to-zero anywhere: the
//    build forbids contraction (-ffp-contract=off), the kernels use separate Mul and
//    Add, MulAdd only where Highway says the target fuses it (HWY_NATIVE_FMA; without
//    it MulAdd rounds twice), and the threads run in the default floating-point
//    environment (round to nearest, subnormals kept).
//    Highway's emulated target clamps overflow when narrowing double to float, unlike
//    IEEE; there the narrowing is done lane by lane. WebAssembly's SIMD has none of
//    these modes: it rounds to nearest, keeps subnormals and fuses nothing, and its
//    double lanes come from wasm_double_lanes.h.
//
// 6. Bookkeeping: a lane's n counts as the reference's does; a lane that passes test
//    L is done, as the reference's while (n <= L) ends. Its end is seen every eighth
//    step, with the cycle test: until then it may step on, n running past D, and is
//    then done with count D, its later steps read by nothing (a count taken out
//    before that is capped at D). A lane that fails its test
//    is done with its count, and nothing reads the z it computed in that step: so only
//    the lanes that pass choose how z is computed and tested, and doubts of the others
//    only cost a redo that the reference's step then ends. Lanes whose pixel is done get
//    the next pixel of the call's columns, with its own c (its column's x, or XPivot)
//    and start; lanes with nothing left idle with NaN, which never asks for extended.
//    Dead lanes go on computing garbage that no live lane reads.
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
//    equal goes on iterating. Where the first z is saved (kFirstSave) changes only how
//    soon a cycle is seen, never a count.
//
// The order in which the steps ask the points
// -------------------------------------------
// Vector step (fast_vector.cpp, Step):
//    1 squares, 3 test (sf = 4: extended)
//    4a close or 4b negligible, one mask for both: zx needs nothing more in those lanes
//    4c whether zy may be fused (Julia, fused targets)
//    only when some passing lane is neither close nor negligible, or sf = 4, or unfused:
//      4d far from every midpoint in every such lane: zx settled
//      otherwise ZxDoubts: 4e when every passing lane's squares are within the gap,
//      else 4f with 4g
//    zy: 4c product or fused; otherwise in double with 4e's midpoint test
// One-lane step (fast_one_lane.cpp, Step):
//    1, 3, then 4b; 4e when the squares are within the gap; else 4f with 4g;
//    zy: 4c's product when YPivot = 0, otherwise in double with 4e's midpoint test

#include <cstdint>

namespace engine::fast {

// 4a: the floor, as a fraction of max(4, |c|), above which x2, y2 and |c| make zx exact.
inline constexpr float kCloseFloorScale = 0x1p-27f;
// 4b: small * kNegligibleScale <= big makes the smaller square negligible.
inline constexpr float kNegligibleScale = 0x1p67f;
// 4c: the least |YPivot| for which zy may be fused, and the least |rnd24(2 zx zy)|, as
// a fraction of |YPivot|, at which it is.
inline constexpr float kFusedPivotMin = 0x1p-36f;
inline constexpr float kFusedProductScale = 0x1p-14f;
// 4d: the most |ad| / |Dd|, and the least distance from a midpoint in units in the last
// place, at which zx is settled without the interval of 4f.
inline constexpr double kFarRatio = 64;
inline constexpr int64_t kFarUnits = 127;
// 4e: the squares within this factor of each other have an exact difference in double.
inline constexpr float kExactGapScale = 0x1p-28f;
// 4e: a double of magnitude at least 2^-126 is a float midpoint when its low bits under
// the mask are these.
inline constexpr int64_t kMidpointMask = 0x1FFFFFFF;
inline constexpr int64_t kMidpointBits = 0x10000000;
// 4e: the least |YPivot| at which the Julia zy needs no test below the normal floats.
inline constexpr float kNormalOnlyPivotMin = 0x1p-60f;
// 4f: the bound on |Dd - E| as a fraction of |ad| + |Dd|.
inline constexpr double kIntervalScale = 0x1p-50;
// 4g: 2 |e1| + |e2| at most this fraction of |m| settles a midpoint m.
inline constexpr double kSettledScale = 0x1p-66;

// The float format's own limits that the points use.
inline constexpr double kLeastNormal = 0x1p-126;          // the least normal float
inline constexpr double kSubnormalUnitsPerOne = 0x1p149;  // 1 / the least subnormal float

// 7: the n at which the first z of an orbit is saved (before it most orbits escape).
inline constexpr int kFirstSave = 8;

}  // namespace engine::fast
