#include "machine/extended_float.h"

#include "machine/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace machine {
namespace {

using soft_extended::U128;

// Unsigned integers of any size, as little-endian 32-bit limbs with no leading zero
// limb: just enough to convert between decimal and binary exactly.
using Big = std::vector<uint32_t>;

void Trim(Big& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

void MultiplyAdd(Big& a, uint32_t factor, uint32_t addend) {
  uint64_t carry = addend;
  for (uint32_t& limb : a) {
    uint64_t v = uint64_t(limb) * factor + carry;
    limb = uint32_t(v);
    carry = v >> 32;
  }
  if (carry) a.push_back(uint32_t(carry));
}

void MultiplyPow5(Big& a, int k) {
  constexpr uint32_t kPow5_13 = 1220703125;  // 5^13, the largest power of 5 in 32 bits
  for (; k >= 13; k -= 13) MultiplyAdd(a, kPow5_13, 0);
  uint32_t rest = 1;
  for (; k > 0; --k) rest *= 5;
  MultiplyAdd(a, rest, 0);
}

Big Pow5(int k) {
  Big a{1};
  MultiplyPow5(a, k);
  return a;
}

void ShiftLeft(Big& a, int bits) {
  if (a.empty() || bits <= 0) return;
  int limbs = bits / 32, rest = bits % 32;
  if (rest) {
    uint32_t carry = 0;
    for (uint32_t& limb : a) {
      uint32_t next = limb >> (32 - rest);
      limb = (limb << rest) | carry;
      carry = next;
    }
    if (carry) a.push_back(carry);
  }
  a.insert(a.begin(), size_t(limbs), 0);
}

void ShiftRight1(Big& a) {
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] >>= 1;
    if (i + 1 < a.size()) a[i] |= a[i + 1] << 31;
  }
  Trim(a);
}

int BitLength(const Big& a) {
  if (a.empty()) return 0;
  return int(a.size() - 1) * 32 + 32 - std::countl_zero(a.back());
}

int CompareBig(const Big& a, const Big& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

void Subtract(Big& a, const Big& b) {  // a >= b
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int64_t v = int64_t(a[i]) - borrow - (i < b.size() ? int64_t(b[i]) : 0);
    borrow = v < 0;
    a[i] = uint32_t(v + (borrow << 32));
  }
  Trim(a);
}

// floor(n / m) for a quotient of at most 128 bits; n becomes the remainder.
U128 DivideSmallQuotient(Big& n, const Big& m) {
  int k = BitLength(n) - BitLength(m);
  if (k < 0) return 0;
  Big shifted = m;
  ShiftLeft(shifted, k);
  U128 q = 0;
  for (int i = k; i >= 0; --i) {
    q <<= 1;
    if (CompareBig(n, shifted) >= 0) {
      Subtract(n, shifted);
      q |= 1;
    }
    ShiftRight1(shifted);
  }
  return q;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Significant digits beyond this many cannot change the rounding: every value of
// the format and every midpoint between two of them has fewer (at most about
// 11,520, the smallest subnormals' midpoints). Longer texts keep this many digits
// and one more non-zero digit that stands for the rest.
constexpr size_t kMaxSignificantDigits = 12000;

}  // namespace

SoftExtended SoftExtendedFromDecimal(std::string_view text, size_t* used) {
  if (used) *used = 0;
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;   // significant digits, without leading zeros
  long long exp10 = 0;  // the value is digits * 10^exp10
  bool anyDigit = false, dropped = false;
  for (bool point = false;; ++i) {
    if (i < text.size() && text[i] == '.' && !point) {
      point = true;
      continue;
    }
    if (i >= text.size() || !IsDigit(text[i])) break;
    anyDigit = true;
    if (digits.empty() && text[i] == '0') {
      if (point) --exp10;
      continue;
    }
    if (digits.size() < kMaxSignificantDigits) {
      digits += text[i];
      if (point) --exp10;
    } else {
      dropped = dropped || text[i] != '0';
      if (!point) ++exp10;
    }
  }
  if (!anyDigit) return SoftExtended();
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) expNegative = text[j++] == '-';
    if (j < text.size() && IsDigit(text[j])) {
      long long e = 0;
      for (; j < text.size() && IsDigit(text[j]); ++j) e = std::min(e * 10 + (text[j] - '0'), 1000000000LL);
      exp10 += expNegative ? -e : e;
      i = j;
    }
  }
  if (used) *used = i;
  if (dropped) {
    digits += '1';
    --exp10;
  }
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exp10;
  }
  if (digits.empty()) return soft_extended::Make(negative, 0, 0);
  // The value lies in [10^(n - 1 + exp10), 10^(n + exp10)): the largest finite value
  // is below 1.19e4932 and half the smallest subnormal above 1.8e-4951.
  long long n = (long long)digits.size();
  if (n - 1 + exp10 > 4933) return soft_extended::Infinity(negative);
  if (n + exp10 < -4952) return soft_extended::Make(negative, 0, 0);

  Big num;
  for (size_t k = 0; k < digits.size();) {  // nine digits at a time
    uint32_t chunk = 0, scale = 1;
    for (int j = 0; j < 9 && k < digits.size(); ++j, ++k) {
      chunk = chunk * 10 + uint32_t(digits[k] - '0');
      scale *= 10;
    }
    MultiplyAdd(num, scale, chunk);
  }
  Big den{1};
  // 10^e = 5^e * 2^e: the powers of 5 go into the integers, those of 2 into the exponent.
  if (exp10 >= 0) MultiplyPow5(num, int(exp10));
  else den = Pow5(int(-exp10));
  int exp2 = int(exp10);
  // Scale so that the quotient has 66 or 67 bits: more than the 64 kept and the
  // rounding bit, with the remainder as the sticky part.
  int s = 66 + BitLength(den) - BitLength(num);
  if (s > 0) ShiftLeft(num, s);
  else ShiftLeft(den, -s);
  exp2 -= s;
  U128 q = DivideSmallQuotient(num, den);
  return soft_extended::RoundPack(negative, exp2, q, !num.empty());
}

int SoftExtendedDigits(SoftExtended v, int count, char* digits) {
  count = std::clamp(count, 1, 19);
  if (v.significand == 0) {
    std::fill(digits, digits + count, '0');
    return 0;
  }
  soft_extended::Unpacked x = soft_extended::Unpack(v);
  uint64_t low = 1;  // 10^(count - 1)
  for (int k = 1; k < count; ++k) low *= 10;
  const U128 high = U128(low) * 10;
  // log10(2) ~ 78913 / 2^18, so this guess of the decimal exponent is off by at most one.
  int top = x.exp + soft_extended::BitLength(x.sig) - 1;
  int exp10 = int((int64_t(top) * 78913) >> 18);
  for (;;) {
    // |v| * 10^k = sig * 5^k * 2^(exp + k), with k chosen to leave `count` digits.
    int k = count - 1 - exp10;
    Big num{uint32_t(x.sig), uint32_t(x.sig >> 32)};
    Trim(num);
    Big den{1};
    if (k >= 0) MultiplyPow5(num, k);
    else den = Pow5(-k);
    int b = x.exp + k;
    if (b >= 0) ShiftLeft(num, b);
    else ShiftLeft(den, -b);
    U128 q = DivideSmallQuotient(num, den);
    if (q >= high) {
      ++exp10;
      continue;
    }
    if (q < low) {
      --exp10;
      continue;
    }
    ShiftLeft(num, 1);  // twice the remainder against the divisor decides the rounding
    int c = CompareBig(num, den);
    if (c > 0 || (c == 0 && (q & 1))) ++q;
    if (q == high) {
      q = low;
      ++exp10;
    }
    uint64_t d = uint64_t(q);
    for (int k2 = count - 1; k2 >= 0; --k2) {
      digits[k2] = char('0' + d % 10);
      d /= 10;
    }
    return exp10;
  }
}

#if QV_NATIVE_EXTENDED
ExtendedReal ExtendedFromText(std::string_view text) { return host::TextToLongDouble(text); }

int ExtendedDigits(ExtendedReal v, int count, char* digits) {
  count = std::clamp(count, 1, 19);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*Le", count - 1, fabs(v));
  // buf is "d.ddd...de+XX", or "de+XX" for one digit.
  const char* p = buf;
  for (int k = 0; k < count; ++k, ++p) {
    if (*p == '.') ++p;
    digits[k] = *p;
  }
  return std::atoi(p + 1);
}
#else
ExtendedReal ExtendedFromText(std::string_view text) { return SoftExtendedFromDecimal(text); }
int ExtendedDigits(ExtendedReal v, int count, char* digits) { return SoftExtendedDigits(v, count, digits); }
#endif

}  // namespace machine
