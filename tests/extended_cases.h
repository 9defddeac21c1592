#pragma once
// Operands for holding SoftExtended against the x87 unit: random encodings over
// the whole range, weighted towards what goes wrong in rounding code (ties,
// cancellation, far-apart exponents, the edges of overflow and underflow, NaN
// payloads), and one result record per operation. Shared by the differential test
// and by the vector check that runs the same cases in WebAssembly.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "machine/extended_float.h"

namespace extcases {

using machine::SoftExtended;

struct Rng {
  uint64_t state = 0;
  uint64_t Next() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return int(Next() % uint64_t(n)); }
};

constexpr uint64_t kIntegerBit = uint64_t(1) << 63;

// The encoding the unit itself would hold for this exponent and significand.
inline SoftExtended Canonical(int signExponent, uint64_t sig) {
  int biased = signExponent & 0x7FFF;
  if (biased == 0) sig &= ~kIntegerBit;
  else sig |= kIntegerBit;
  return SoftExtended::FromBits(uint16_t(signExponent), sig);
}

// Significands with long runs of zeros or ones make exact halves and carries.
inline uint64_t Significand(Rng& r) {
  uint64_t v = r.Next();
  int k = 1 + r.Below(64);
  switch (r.Below(6)) {
    case 0: return v >> (64 - k) << (64 - k);                // k random bits, then zeros
    case 1: return k == 64 ? v : (v | (~uint64_t(0) >> k));  // then ones
    case 2: return kIntegerBit | (v >> (64 - k));            // a few low bits
    case 3: return ~uint64_t(0) << r.Below(64);              // all ones, then zeros
    default: return v;
  }
}

inline SoftExtended Special(Rng& r) {
  int sign = r.Below(2) << 15;
  uint64_t payload = Significand(r) & ((uint64_t(1) << 62) - 1);
  switch (r.Below(9)) {
    case 0: return SoftExtended::FromBits(uint16_t(sign), 0);                     // zeros
    case 1: return SoftExtended::FromBits(uint16_t(sign | 0x7FFF), kIntegerBit);  // infinities
    case 2: return SoftExtended::FromBits(uint16_t(sign | 0x7FFF), kIntegerBit | (uint64_t(1) << 62) | payload);
    case 3:
      return SoftExtended::FromBits(uint16_t(sign | 0x7FFF), kIntegerBit | (payload ? payload : 1));  // signalling
    case 4: return SoftExtended::FromBits(uint16_t(sign | 0x7FFE), ~uint64_t(0));                     // the largest
    case 5: return SoftExtended::FromBits(uint16_t(sign | 0x0001), kIntegerBit);   // the smallest normal
    case 6: return SoftExtended::FromBits(uint16_t(sign), 1);                      // the smallest subnormal
    case 7: return SoftExtended::FromBits(uint16_t(sign), ~kIntegerBit);           // the largest subnormal
    default: return SoftExtended::FromBits(uint16_t(sign | 0x3FFF), kIntegerBit);  // one
  }
}

inline float RandomFloat(Rng& r) {
  uint32_t bits = uint32_t(r.Next());
  if (r.Below(4)) bits = (bits & 0x807FFFFFu) | (uint32_t(127 - 20 + r.Below(40)) << 23);  // mostly ordinary sizes
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

inline double RandomDouble(Rng& r) {
  uint64_t bits = r.Next();
  if (r.Below(4)) bits = (bits & 0x800FFFFFFFFFFFFFull) | (uint64_t(1023 - 40 + r.Below(80)) << 52);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

inline SoftExtended Operand(Rng& r) {
  int sign = r.Below(2) << 15;
  switch (r.Below(16)) {
    case 0:
    case 1:
    case 2:
    case 3: return Canonical(sign | r.Below(0x8000), Significand(r));
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: return Canonical(sign | (0x3FFF - 70 + r.Below(141)), Significand(r));
    case 9: return Canonical(sign | (0x7FFE - r.Below(70)), Significand(r));  // near overflow
    case 10: return Canonical(sign | r.Below(70), Significand(r));            // near underflow, subnormals
    case 11: return Special(r);
    case 12:
    case 13: return SoftExtended(RandomFloat(r));
    default: return SoftExtended(RandomDouble(r));
  }
}

// A second operand related to the first as the hard cases need.
inline SoftExtended Partner(Rng& r, SoftExtended a) {
  int sign = r.Below(2) << 15;
  int biased = a.signExponent & 0x7FFF;
  auto clamp = [](int e) { return e < 0 ? 0 : e > 0x7FFE ? 0x7FFE : e; };
  switch (r.Below(16)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: return Operand(r);
    case 6:
    case 7:
    case 8: return Canonical(sign | clamp(biased - 1 + r.Below(3)), Significand(r));  // cancellation
    case 9:
    case 10:
    case 11: return Canonical(sign | clamp(biased - r.Below(140)), Significand(r));  // sticky bits
    case 12: return r.Below(2) ? a : -a;
    case 13: return Canonical(a.signExponent ^ sign, a.significand ^ uint64_t(1 + r.Below(7)));  // an ulp or so away
    case 14:
      return Canonical(sign | clamp(2 * 0x3FFF - biased + r.Below(130) - 65), Significand(r));  // products at the edges
    default:
      return Canonical(sign | clamp(biased - 0x3FFF + r.Below(130) - 65), Significand(r));  // quotients at the edges
  }
}

// One operation on the operands, and its result as 80 bits (or fewer, widened).
enum Op {
  kAdd,
  kSub,
  kMul,
  kDiv,
  kCompare,
  kNegate,
  kToFloat,
  kToDouble,
  kFromFloat,
  kFromDouble,
  kFromInt64,
  kFromUint64,
  kOpCount
};

inline const char* OpName(int op) {
  static const char* const kNames[] = {"add", "sub", "mul",   "div",   "cmp",     "neg",
                                       "tof", "tod", "fromf", "fromd", "fromi64", "fromu64"};
  return kNames[op];
}

struct Result {
  uint16_t high = 0;
  uint64_t low = 0;
  bool operator==(const Result& o) const { return high == o.high && low == o.low; }
};

inline Result Bits(SoftExtended v) { return {v.signExponent, v.significand}; }

// The six comparisons as six bits: == != < <= > >=.
inline uint64_t ComparisonBits(bool eq, bool ne, bool lt, bool le, bool gt, bool ge) {
  return uint64_t(eq) | uint64_t(ne) << 1 | uint64_t(lt) << 2 | uint64_t(le) << 3 | uint64_t(gt) << 4 |
         uint64_t(ge) << 5;
}

// Operands of the conversions in: a float or double, or an integer, in `raw`.
struct Case {
  int op = kAdd;
  SoftExtended a, b;
  uint64_t raw = 0;
};

inline Case MakeCase(Rng& r) {
  Case c;
  c.op = r.Below(kOpCount);
  c.a = Operand(r);
  c.b = Partner(r, c.a);
  switch (c.op) {
    case kFromFloat: {
      float f = RandomFloat(r);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      if (r.Below(8) == 0)
        bits = (bits & 0x807FFFFFu) | (r.Below(2) ? 0x7F800000u : 0);  // NaNs, infinities, subnormals
      c.raw = bits;
      break;
    }
    case kFromDouble: {
      double d = RandomDouble(r);
      std::memcpy(&c.raw, &d, 8);
      if (r.Below(8) == 0) c.raw = (c.raw & 0x800FFFFFFFFFFFFFull) | (r.Below(2) ? 0x7FF0000000000000ull : 0);
      break;
    }
    case kFromInt64:
    case kFromUint64:
      c.raw = r.Next() >> r.Below(64);
      if (r.Below(2)) c.raw = 0 - c.raw;
      break;
    default: break;
  }
  return c;
}

inline Result SoftResult(const Case& c) {
  switch (c.op) {
    case kAdd: return Bits(c.a + c.b);
    case kSub: return Bits(c.a - c.b);
    case kMul: return Bits(c.a * c.b);
    case kDiv: return Bits(c.a / c.b);
    case kCompare: return {0, ComparisonBits(c.a == c.b, c.a != c.b, (c.a < c.b), c.a <= c.b, (c.a > c.b), c.a >= c.b)};
    case kNegate: return Bits(-c.a);
    case kToFloat: {
      float f = float(c.a);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      return {0, u};
    }
    case kToDouble: {
      double d = double(c.a);
      uint64_t u;
      std::memcpy(&u, &d, 8);
      return {0, u};
    }
    case kFromFloat: {
      float f;
      uint32_t u = uint32_t(c.raw);
      std::memcpy(&f, &u, 4);
      return Bits(SoftExtended(f));
    }
    case kFromDouble: {
      double d;
      std::memcpy(&d, &c.raw, 8);
      return Bits(SoftExtended(d));
    }
    case kFromInt64: return Bits(SoftExtended((long long)(c.raw)));
    default: return Bits(SoftExtended((unsigned long long)(c.raw)));
  }
}

#if __LDBL_MANT_DIG__ == 64
inline long double Native(SoftExtended v) { return machine::ToLongDouble(v); }
inline SoftExtended FromNative(long double x) { return machine::ToSoftExtended(x); }

inline Result NativeResult(const Case& c) {
  long double a = Native(c.a), b = Native(c.b);
  switch (c.op) {
    case kAdd: return Bits(FromNative(a + b));
    case kSub: return Bits(FromNative(a - b));
    case kMul: return Bits(FromNative(a * b));
    case kDiv: return Bits(FromNative(a / b));
    case kCompare: return {0, ComparisonBits(a == b, a != b, (a < b), a <= b, (a > b), a >= b)};
    case kNegate: return Bits(FromNative(-a));
    case kToFloat: {
      float f = float(a);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      return {0, u};
    }
    case kToDouble: {
      double d = double(a);
      uint64_t u;
      std::memcpy(&u, &d, 8);
      return {0, u};
    }
    case kFromFloat: {
      float f;
      uint32_t u = uint32_t(c.raw);
      std::memcpy(&f, &u, 4);
      return Bits(FromNative(f));
    }
    case kFromDouble: {
      double d;
      std::memcpy(&d, &c.raw, 8);
      return Bits(FromNative(d));
    }
    case kFromInt64: return Bits(FromNative((long double)(long long)(c.raw)));
    default: return Bits(FromNative((long double)(unsigned long long)(c.raw)));
  }
}
#endif

inline std::string Hex(SoftExtended v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04x:%016llx", v.signExponent, (unsigned long long)v.significand);
  return buf;
}

inline std::string Describe(const Case& c) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s %s %s %016llx", OpName(c.op), Hex(c.a).c_str(), Hex(c.b).c_str(),
                (unsigned long long)c.raw);
  return buf;
}

}  // namespace extcases
