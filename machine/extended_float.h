#pragma once
// The PC floating-point unit's extended format: a 64-bit significand with an
// explicit integer bit, a 15-bit exponent biased by 16383 and a sign; every result
// rounded to nearest, ties to even, with gradual underflow. The shell's and the
// engines' arithmetic is defined in this format.
//
// Where the compiler's long double is that format (x86-64) it is used as it stands.
// Elsewhere (WebAssembly, where long double is binary128) SoftExtended does the
// same arithmetic in integers, bit for bit as the x87 unit gives it, NaNs included.
// The build option QV_SOFT_EXTENDED forces the software type so that it can be
// held against the hardware.
//
// SoftExtended holds only the encodings the unit itself produces (no unnormals,
// pseudo-NaNs or pseudo-infinities); FromBits must be given one of those.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

namespace machine {

struct SoftExtended;

namespace soft_extended {

__extension__ typedef unsigned __int128 U128;  // GCC and clang have it on every target we build for

constexpr int kBias = 16383;
constexpr int kMaxBiased = 0x7FFF;       // infinities and NaNs
constexpr int kMinExponent = 1 - kBias;  // of the leading bit of the smallest normal number
constexpr uint64_t kIntegerBit = uint64_t(1) << 63;
constexpr uint64_t kQuietBit = uint64_t(1) << 62;

// A finite value as sig * 2^exp with its sign.
struct Unpacked {
  bool negative = false;
  int exp = 0;
  uint64_t sig = 0;
};

constexpr SoftExtended Make(bool negative, int biased, uint64_t sig);
constexpr SoftExtended RoundPack(bool negative, int exp, U128 sig, bool sticky);
constexpr SoftExtended Add(SoftExtended a, SoftExtended b, bool negateB);
constexpr SoftExtended Multiply(SoftExtended a, SoftExtended b);
constexpr SoftExtended Divide(SoftExtended a, SoftExtended b);
constexpr int Compare(SoftExtended a, SoftExtended b);  // -1, 0, 1, or 2 when unordered
constexpr SoftExtended FromBinary(bool negative, int biased, uint64_t fraction, int precision, int bias);
template <class Bits>
constexpr Bits ToBinary(SoftExtended a, int precision, int bias);
constexpr SoftExtended FromMagnitude(bool negative, uint64_t magnitude);
constexpr int64_t ToInt64(SoftExtended a);
constexpr bool IsNaN(SoftExtended a);
constexpr bool IsFinite(SoftExtended a);

}  // namespace soft_extended

struct SoftExtended {
  uint64_t significand = 0;   // bit 63 is the integer bit, set in all but zeros and subnormals
  uint16_t signExponent = 0;  // bit 15 the sign, bits 0 to 14 the biased exponent

  constexpr SoftExtended() = default;
  // Conversions in are exact, as loading a value onto the unit is; a signalling NaN
  // comes in quiet.
  constexpr SoftExtended(float v) {
    uint32_t bits = __builtin_bit_cast(uint32_t, v);
    *this = soft_extended::FromBinary(bits >> 31, int(bits >> 23) & 0xFF, bits & 0x7FFFFF, 24, 127);
  }
  constexpr SoftExtended(double v) {
    uint64_t bits = __builtin_bit_cast(uint64_t, v);
    *this = soft_extended::FromBinary(bits >> 63, int(bits >> 52) & 0x7FF, bits & ((uint64_t(1) << 52) - 1), 53, 1023);
  }
  constexpr SoftExtended(int v) : SoftExtended(static_cast<long long>(v)) {}
  constexpr SoftExtended(long v) : SoftExtended(static_cast<long long>(v)) {}
  constexpr SoftExtended(long long v) {
    *this = soft_extended::FromMagnitude(v < 0, v < 0 ? 0 - uint64_t(v) : uint64_t(v));
  }
  constexpr SoftExtended(unsigned v) : SoftExtended(static_cast<unsigned long long>(v)) {}
  constexpr SoftExtended(unsigned long v) : SoftExtended(static_cast<unsigned long long>(v)) {}
  constexpr SoftExtended(unsigned long long v) { *this = soft_extended::FromMagnitude(false, v); }

  static constexpr SoftExtended FromBits(uint16_t signExponent, uint64_t significand) {
    SoftExtended r;
    r.signExponent = signExponent;
    r.significand = significand;
    return r;
  }

  // Conversions out round as x86-64 does: to float and double once, to nearest even,
  // straight from the 64-bit significand; to integers toward zero, and a value out of
  // range (or a NaN) gives the unit's integer indefinite, the lowest signed value.
  // Unsigned targets go the way GCC's code goes: 32 bits through a 64-bit signed
  // conversion, 64 bits through a signed one of the value or of the value less 2^63.
  explicit constexpr operator float() const {
    return __builtin_bit_cast(float, soft_extended::ToBinary<uint32_t>(*this, 24, 127));
  }
  explicit constexpr operator double() const {
    return __builtin_bit_cast(double, soft_extended::ToBinary<uint64_t>(*this, 53, 1023));
  }
  explicit constexpr operator long long() const { return soft_extended::ToInt64(*this); }
  explicit constexpr operator long() const {
    if constexpr (sizeof(long) == 8) return long(soft_extended::ToInt64(*this));
    else return long(int(*this));
  }
  explicit constexpr operator int() const {
    int64_t v = soft_extended::ToInt64(*this);
    return v < INT32_MIN || v > INT32_MAX ? INT32_MIN : int(v);
  }
  explicit constexpr operator unsigned() const { return unsigned(uint64_t(soft_extended::ToInt64(*this))); }
  explicit constexpr operator unsigned long long() const {
    constexpr SoftExtended kTwo63 = FromBits(0x3FFF + 63, soft_extended::kIntegerBit);
    if (soft_extended::Compare(*this, kTwo63) == -1) return uint64_t(soft_extended::ToInt64(*this));
    return uint64_t(soft_extended::ToInt64(soft_extended::Add(*this, kTwo63, true))) ^ soft_extended::kIntegerBit;
  }
  explicit constexpr operator unsigned long() const {
    if constexpr (sizeof(unsigned long) == 8) return static_cast<unsigned long>(static_cast<unsigned long long>(*this));
    else return static_cast<unsigned long>(static_cast<unsigned>(*this));
  }

  friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) { return soft_extended::Add(a, b, false); }
  friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) { return soft_extended::Add(a, b, true); }
  friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) { return soft_extended::Multiply(a, b); }
  friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) { return soft_extended::Divide(a, b); }
  // Negation flips the sign and nothing else, NaNs included.
  friend constexpr SoftExtended operator-(SoftExtended a) {
    return FromBits(uint16_t(a.signExponent ^ 0x8000), a.significand);
  }
  friend constexpr SoftExtended operator+(SoftExtended a) { return a; }
  constexpr SoftExtended& operator+=(SoftExtended b) { return *this = *this + b; }
  constexpr SoftExtended& operator-=(SoftExtended b) { return *this = *this - b; }
  constexpr SoftExtended& operator*=(SoftExtended b) { return *this = *this * b; }
  constexpr SoftExtended& operator/=(SoftExtended b) { return *this = *this / b; }

  // A NaN is unordered: only != holds for it.
  friend constexpr bool operator==(SoftExtended a, SoftExtended b) { return soft_extended::Compare(a, b) == 0; }
  friend constexpr bool operator!=(SoftExtended a, SoftExtended b) { return soft_extended::Compare(a, b) != 0; }
  friend constexpr bool operator<(SoftExtended a, SoftExtended b) { return soft_extended::Compare(a, b) == -1; }
  friend constexpr bool operator>(SoftExtended a, SoftExtended b) { return soft_extended::Compare(a, b) == 1; }
  friend constexpr bool operator<=(SoftExtended a, SoftExtended b) {
    int c = soft_extended::Compare(a, b);
    return c == -1 || c == 0;
  }
  friend constexpr bool operator>=(SoftExtended a, SoftExtended b) {
    int c = soft_extended::Compare(a, b);
    return c == 1 || c == 0;
  }
};

// The classification and sign calls of <cmath>. With the using-declarations below,
// machine::isfinite(v) and the rest serve either form of ExtendedReal.
constexpr bool isnan(SoftExtended a) { return soft_extended::IsNaN(a); }
constexpr bool isinf(SoftExtended a) { return !soft_extended::IsFinite(a) && !soft_extended::IsNaN(a); }
constexpr bool isfinite(SoftExtended a) { return soft_extended::IsFinite(a); }
constexpr bool signbit(SoftExtended a) { return a.signExponent >> 15; }
constexpr SoftExtended fabs(SoftExtended a) { return SoftExtended::FromBits(a.signExponent & 0x7FFF, a.significand); }

namespace soft_extended {

constexpr SoftExtended Make(bool negative, int biased, uint64_t sig) {
  return SoftExtended::FromBits(uint16_t((negative ? 0x8000 : 0) | biased), sig);
}
constexpr SoftExtended Infinity(bool negative) { return Make(negative, kMaxBiased, kIntegerBit); }
// The unit's answer to an invalid operation: the negative quiet NaN "real indefinite".
constexpr SoftExtended DefaultNaN() { return Make(true, kMaxBiased, kIntegerBit | kQuietBit); }

constexpr int Biased(SoftExtended a) { return a.signExponent & 0x7FFF; }
constexpr bool Negative(SoftExtended a) { return a.signExponent >> 15; }
constexpr bool IsZero(SoftExtended a) { return Biased(a) == 0 && a.significand == 0; }
constexpr bool IsFinite(SoftExtended a) { return Biased(a) != kMaxBiased; }
constexpr bool IsNaN(SoftExtended a) { return Biased(a) == kMaxBiased && (a.significand << 1) != 0; }

constexpr Unpacked Unpack(SoftExtended a) {
  int biased = Biased(a);
  // Subnormals share the scale of the smallest normal exponent.
  return {Negative(a), (biased == 0 ? 1 : biased) - kBias - 63, a.significand};
}

constexpr int BitLength(U128 v) {
  uint64_t high = uint64_t(v >> 64);
  return high ? 128 - std::countl_zero(high) : 64 - std::countl_zero(uint64_t(v));
}

// sig * 2^exp rounded to the format; `sticky` stands for non-zero bits below the
// last bit of sig, and is given only with a sig of more than 65 bits.
constexpr SoftExtended RoundPack(bool negative, int exp, U128 sig, bool sticky) {
  if (sig == 0) return Make(negative, 0, 0);
  int top = exp + BitLength(sig) - 1;                        // exponent of the leading bit
  int lsb = (top < kMinExponent ? kMinExponent : top) - 63;  // exponent of the last bit kept
  int shift = lsb - exp;
  U128 kept = 0;
  if (shift <= 0) {
    kept = sig << -shift;  // exact: at most 64 bits
  } else {
    bool half = false, rest = true;  // a shift beyond 128 leaves only the sticky part
    if (shift <= 128) {
      half = (sig >> (shift - 1)) & 1;
      rest = sticky || (shift > 1 && (sig << (129 - shift)) != 0);
      kept = shift == 128 ? 0 : sig >> shift;
    }
    if (half && (rest || (kept & 1))) ++kept;
    if (kept >> 64) {  // rounded up to 2^64
      kept >>= 1;
      ++lsb;
    }
  }
  uint64_t m = uint64_t(kept);
  if (m == 0) return Make(negative, 0, 0);
  int biased = (m & kIntegerBit) ? lsb + 63 + kBias : 0;
  if (biased >= kMaxBiased) return Infinity(negative);
  return Make(negative, biased, m);
}

// The x87 rule for NaN operands: a quiet NaN before a signalling one, then the
// larger significand, then the positive sign; the result is quiet.
constexpr SoftExtended PropagateNaN(SoftExtended a, SoftExtended b) {
  bool aNaN = IsNaN(a), bNaN = IsNaN(b);
  SoftExtended pick = aNaN ? a : b;
  if (aNaN && bNaN) {
    bool aQuiet = a.significand & kQuietBit, bQuiet = b.significand & kQuietBit;
    if (aQuiet != bQuiet) pick = aQuiet ? a : b;
    else if (a.significand != b.significand) pick = a.significand > b.significand ? a : b;
    else pick = Negative(a) ? b : a;
  }
  pick.significand |= kQuietBit;
  return pick;
}

// Both operands normal, finite and non-zero.
constexpr bool BothNormal(SoftExtended a, SoftExtended b) {
  return unsigned(Biased(a) - 1) < unsigned(kMaxBiased - 1) && unsigned(Biased(b) - 1) < unsigned(kMaxBiased - 1);
}

constexpr SoftExtended Add(SoftExtended a, SoftExtended b, bool negateB) {
  bool aNeg = Negative(a), bNeg = Negative(b) != negateB;
  if (aNeg == bNeg && BothNormal(a, b) &&
      (Biased(a) > Biased(b) ? Biased(a) - Biased(b) : Biased(b) - Biased(a)) < 64) {
    // A sum of two normal numbers of one sign, aligned in 64 bits: what shifts out of
    // the smaller one is the rounding part, and a carry moves it one bit on.
    int e = Biased(a);
    uint64_t big = a.significand, small = b.significand;
    if (Biased(b) > e) {
      e = Biased(b);
      std::swap(big, small);
    }
    int d = e - (Biased(a) + Biased(b) - e);
    uint64_t lost = d ? small << (64 - d) : 0;  // at the top of the word
    uint64_t sum = big + (small >> d);
    bool half = lost >> 63, rest = (lost << 1) != 0;
    if (sum < big) {
      rest = rest || half;
      half = sum & 1;
      sum = (sum >> 1) | kIntegerBit;
      ++e;
    }
    if (half && (rest || (sum & 1)) && ++sum == 0) {
      sum = kIntegerBit;
      ++e;
    }
    return e >= kMaxBiased ? Infinity(aNeg) : Make(aNeg, e, sum);
  }
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  if (Biased(a) == kMaxBiased) return Biased(b) == kMaxBiased && aNeg != bNeg ? DefaultNaN() : Infinity(aNeg);
  if (Biased(b) == kMaxBiased) return Infinity(bNeg);
  if (IsZero(b)) return IsZero(a) ? Make(aNeg && bNeg, 0, 0) : a;
  if (IsZero(a)) return Make(bNeg, Biased(b), b.significand);
  Unpacked x = Unpack(a), y = Unpack(b);
  y.negative = bNeg;
  if (x.exp < y.exp || (x.exp == y.exp && x.sig < y.sig)) std::swap(x, y);  // |x| >= |y|
  // 63 bits below the significands: a difference loses at most one of them to
  // normalising, and what shifts out of y only sticks in the last bit.
  int d = x.exp - y.exp;
  U128 big = U128(x.sig) << 63;
  U128 small = U128(y.sig) << 63;
  if (d >= 127) {
    small = 1;
  } else if (d > 0) {
    bool lost = (small << (128 - d)) != 0;
    small = (small >> d) | U128(lost);
  }
  if (x.negative == y.negative) return RoundPack(x.negative, x.exp - 63, big + small, false);
  if (big == small) return Make(false, 0, 0);  // exact cancellation is +0 when rounding to nearest
  return RoundPack(x.negative, x.exp - 63, big - small, false);
}

constexpr SoftExtended Multiply(SoftExtended a, SoftExtended b) {
  if (BothNormal(a, b)) {
    // Short significands (those of floats and of their products, say): with 64 bits
    // or fewer between them the product is exact in 64 bits.
    int ta = std::countr_zero(a.significand), tb = std::countr_zero(b.significand);
    if (ta + tb >= 64) {
      uint64_t p = (a.significand >> ta) * (b.significand >> tb);
      int shift = std::countl_zero(p);
      int biased = Biased(a) + Biased(b) - kBias - 63 + ta + tb - shift;
      if (biased > 0 && biased < kMaxBiased) return Make(Negative(a) != Negative(b), biased, p << shift);
    }
  }
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  bool negative = Negative(a) != Negative(b);
  if (Biased(a) == kMaxBiased || Biased(b) == kMaxBiased)
    return IsZero(a) || IsZero(b) ? DefaultNaN() : Infinity(negative);
  if (IsZero(a) || IsZero(b)) return Make(negative, 0, 0);
  Unpacked x = Unpack(a), y = Unpack(b);
  return RoundPack(negative, x.exp + y.exp, U128(x.sig) * y.sig, false);
}

constexpr SoftExtended Divide(SoftExtended a, SoftExtended b) {
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  bool negative = Negative(a) != Negative(b);
  bool aInf = Biased(a) == kMaxBiased, bInf = Biased(b) == kMaxBiased;
  if (aInf) return bInf ? DefaultNaN() : Infinity(negative);
  if (bInf) return Make(negative, 0, 0);
  if (IsZero(b)) return IsZero(a) ? DefaultNaN() : Infinity(negative);
  if (IsZero(a)) return Make(negative, 0, 0);
  Unpacked x = Unpack(a), y = Unpack(b);
  int sx = std::countl_zero(x.sig), sy = std::countl_zero(y.sig);
  x.sig <<= sx;
  x.exp -= sx;
  y.sig <<= sy;
  y.exp -= sy;
  // Two steps of 64 quotient bits each; the first gives 64 or 65 of them.
  U128 numerator = U128(x.sig) << 64;
  U128 q1 = numerator / y.sig;
  uint64_t r1 = uint64_t(numerator % y.sig);
  U128 numerator2 = U128(r1) << 64;
  uint64_t q2 = uint64_t(numerator2 / y.sig);
  bool r2 = numerator2 % y.sig != 0;
  return RoundPack(negative, x.exp - y.exp - 126, (q1 << 62) | (q2 >> 2), (q2 & 3) != 0 || r2);
}

constexpr int Compare(SoftExtended a, SoftExtended b) {
  if (IsNaN(a) || IsNaN(b)) return 2;
  if (IsZero(a) && IsZero(b)) return 0;
  bool aNeg = Negative(a), bNeg = Negative(b);
  if (aNeg != bNeg) return aNeg ? -1 : 1;
  int magnitude = 0;
  if (Biased(a) != Biased(b)) magnitude = Biased(a) < Biased(b) ? -1 : 1;
  else if (a.significand != b.significand) magnitude = a.significand < b.significand ? -1 : 1;
  return aNeg ? -magnitude : magnitude;
}

// An IEEE binary value of `precision` significand bits (float 24, double 53).
constexpr SoftExtended FromBinary(bool negative, int biased, uint64_t fraction, int precision, int bias) {
  int maxBiased = 2 * bias + 1;
  if (biased > 0 && biased < maxBiased)  // normal: only the integer bit to add
    return Make(negative, biased - bias + kBias, (fraction | (uint64_t(1) << (precision - 1))) << (64 - precision));
  if (biased == maxBiased) {
    if (fraction == 0) return Infinity(negative);
    return Make(negative, kMaxBiased, kIntegerBit | kQuietBit | (fraction << (64 - precision)));
  }
  uint64_t sig = biased == 0 ? fraction : fraction | (uint64_t(1) << (precision - 1));
  if (sig == 0) return Make(negative, 0, 0);
  int exp = (biased == 0 ? 1 : biased) - bias - (precision - 1);
  int shift = std::countl_zero(sig);
  return Make(negative, exp + 63 - shift + kBias, sig << shift);
}

// Rounds to an IEEE binary format in one step, to nearest even, with its subnormals.
template <class Bits>
constexpr Bits ToBinary(SoftExtended a, int precision, int bias) {
  const int fractionBits = precision - 1;
  const Bits sign = Bits(Negative(a)) << (sizeof(Bits) * 8 - 1);
  const Bits maxBiased = Bits(2 * bias + 1);
  if (Biased(a) == kMaxBiased) {
    if (!IsNaN(a)) return sign | (maxBiased << fractionBits);
    Bits payload = Bits(a.significand >> (64 - precision)) & ((Bits(1) << fractionBits) - 1);
    return sign | (maxBiased << fractionBits) | payload | (Bits(1) << (fractionBits - 1));
  }
  if (a.significand == 0) return sign;
  const int top = Biased(a) - kBias;
  if (Biased(a) != 0 && top >= 1 - bias && top <= bias) {
    // A normal result: round the 64 bits to `precision` at a fixed place.
    const int drop = 64 - precision;
    uint64_t m = a.significand >> drop, low = a.significand & ((uint64_t(1) << drop) - 1);
    const uint64_t half = uint64_t(1) << (drop - 1);
    int e = top;
    if ((low > half || (low == half && (m & 1))) && (++m >> precision)) {
      m >>= 1;
      if (++e > bias) return sign | (maxBiased << fractionBits);
    }
    return sign | (Bits(e + bias) << fractionBits) | (Bits(m) & ((Bits(1) << fractionBits) - 1));
  }
  Unpacked x = Unpack(a);
  int lead = x.exp + BitLength(x.sig) - 1;  // exponent of the leading bit
  int minExponent = 1 - bias;
  int lsb = (lead < minExponent ? minExponent : lead) - fractionBits;
  int shift = lsb - x.exp;
  uint64_t m = 0;
  if (shift <= 0) {
    m = x.sig << -shift;
  } else {
    bool half = false, rest = true;
    if (shift <= 64) {
      half = (U128(x.sig) >> (shift - 1)) & 1;
      rest = shift > 1 && (x.sig << (65 - shift)) != 0;
      m = shift == 64 ? 0 : x.sig >> shift;
    }
    if (half && (rest || (m & 1))) ++m;
    if (m >> precision) {
      m >>= 1;
      ++lsb;
    }
  }
  if (m >> fractionBits) {
    int biased = lsb + fractionBits + bias;
    if (Bits(biased) >= maxBiased) return sign | (maxBiased << fractionBits);
    return sign | (Bits(biased) << fractionBits) | (Bits(m) & ((Bits(1) << fractionBits) - 1));
  }
  return sign | Bits(m);
}

constexpr SoftExtended FromMagnitude(bool negative, uint64_t magnitude) {
  if (magnitude == 0) return Make(false, 0, 0);
  int shift = std::countl_zero(magnitude);
  return Make(negative, 63 - shift + kBias, magnitude << shift);
}

constexpr int64_t ToInt64(SoftExtended a) {
  if (!IsFinite(a)) return INT64_MIN;
  if (IsZero(a)) return 0;
  Unpacked x = Unpack(a);
  if (x.exp >= 0) return INT64_MIN;  // 2^63 or more in magnitude; -2^63 itself is that value too
  if (x.exp <= -64) return 0;
  uint64_t magnitude = x.sig >> -x.exp;
  if (magnitude >> 63) return INT64_MIN;
  return x.negative ? -int64_t(magnitude) : int64_t(magnitude);
}

}  // namespace soft_extended

// Decimal text to the nearest SoftExtended, as glibc's strtold reads decimal text:
// leading white space, a sign, digits with an optional point, an optional exponent;
// rounded once and exactly, with subnormals, and infinity beyond the range. `used`
// gets the number of characters read, 0 when there is no number (the value is 0).
SoftExtended SoftExtendedFromDecimal(std::string_view text, size_t* used = nullptr);

// The first `count` (1 to 19) significant decimal digits of |v|, rounded exactly to
// nearest with ties to even, as printf's "%.*Le" gives them; returns the decimal
// exponent of the first digit. v must be finite; zero gives zeros and exponent 0.
int SoftExtendedDigits(SoftExtended v, int count, char* digits);

#if __LDBL_MANT_DIG__ == 64
// Where long double is the x87 format the two hold the same 80 bits; tests hold
// one against the other through these.
inline long double ToLongDouble(long double v) { return v; }
inline long double ToLongDouble(SoftExtended v) {
  long double x = 0;
  __builtin_memcpy(&x, &v.significand, 8);
  __builtin_memcpy(reinterpret_cast<char*>(&x) + 8, &v.signExponent, 2);
  return x;
}
inline SoftExtended ToSoftExtended(long double x) {
  SoftExtended v;
  __builtin_memcpy(&v.significand, &x, 8);
  __builtin_memcpy(&v.signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return v;
}
#endif

// The arithmetic the programs use.
#if defined(QV_SOFT_EXTENDED) || __LDBL_MANT_DIG__ != 64
#define QV_NATIVE_EXTENDED 0
using ExtendedReal = SoftExtended;
#else
#define QV_NATIVE_EXTENDED 1
using ExtendedReal = long double;
#endif

using std::fabs;
using std::isfinite;
using std::isinf;
using std::isnan;
using std::signbit;

// ExtendedReal's decimal text and digits: strtold and printf where long double is
// the format, the exact conversions above otherwise.
ExtendedReal ExtendedFromText(std::string_view text);
int ExtendedDigits(ExtendedReal v, int count, char* digits);

}  // namespace machine

template <>
class std::numeric_limits<machine::SoftExtended> {
  using T = machine::SoftExtended;

 public:
  static constexpr bool is_specialized = true;
  static constexpr T min() noexcept { return T::FromBits(0x0001, uint64_t(1) << 63); }
  static constexpr T max() noexcept { return T::FromBits(0x7FFE, ~uint64_t(0)); }
  static constexpr T lowest() noexcept { return T::FromBits(0xFFFE, ~uint64_t(0)); }
  static constexpr int digits = 64;
  static constexpr int digits10 = 18;
  static constexpr int max_digits10 = 21;
  static constexpr bool is_signed = true;
  static constexpr bool is_integer = false;
  static constexpr bool is_exact = false;
  static constexpr int radix = 2;
  static constexpr T epsilon() noexcept { return T::FromBits(0x3FFF - 63, uint64_t(1) << 63); }
  static constexpr T round_error() noexcept { return T::FromBits(0x3FFE, uint64_t(1) << 63); }
  static constexpr int min_exponent = -16381;
  static constexpr int min_exponent10 = -4931;
  static constexpr int max_exponent = 16384;
  static constexpr int max_exponent10 = 4932;
  static constexpr bool has_infinity = true;
  static constexpr bool has_quiet_NaN = true;
  static constexpr bool has_signaling_NaN = true;
  static constexpr float_denorm_style has_denorm = denorm_present;
  static constexpr bool has_denorm_loss = false;
  static constexpr T infinity() noexcept { return T::FromBits(0x7FFF, uint64_t(1) << 63); }
  static constexpr T quiet_NaN() noexcept { return T::FromBits(0x7FFF, uint64_t(3) << 62); }
  static constexpr T signaling_NaN() noexcept { return T::FromBits(0x7FFF, uint64_t(5) << 61); }
  static constexpr T denorm_min() noexcept { return T::FromBits(0x0000, 1); }
  static constexpr bool is_iec559 = true;
  static constexpr bool is_bounded = true;
  static constexpr bool is_modulo = false;
  static constexpr bool traps = false;
  static constexpr bool tinyness_before = false;
  static constexpr float_round_style round_style = round_to_nearest;
};
