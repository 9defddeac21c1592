// SoftExtended against the x87 unit on inputs the fuzzer shapes: with 21 bytes or
// more, the first 20 are two operands and the next picks the operation; the rest,
// mapped onto the characters of decimal text, is read by the decimal reader against
// strtold, and its value's digits are held against printf's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/extended_float.h"

namespace {

using machine::SoftExtended;

// Ten bytes as one of the encodings the unit itself produces.
SoftExtended Take(const uint8_t* p) {
  uint64_t sig;
  uint16_t se;
  std::memcpy(&sig, p, 8);
  std::memcpy(&se, p + 8, 2);
  if ((se & 0x7FFF) == 0) sig &= ~(uint64_t(1) << 63);
  else sig |= uint64_t(1) << 63;
  return SoftExtended::FromBits(se, sig);
}

void Expect(bool same) {
  if (!same) std::abort();
}

bool Same(SoftExtended a, long double b) {
  SoftExtended n = machine::ToSoftExtended(b);
  return a.signExponent == n.signExponent && a.significand == n.significand;
}

template <class T>
bool SameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void Operation(SoftExtended a, SoftExtended b, int op) {
  const long double x = machine::ToLongDouble(a), y = machine::ToLongDouble(b);
  switch (op % 6) {
    case 0: Expect(Same(a + b, x + y)); break;
    case 1: Expect(Same(a - b, x - y)); break;
    case 2: Expect(Same(a * b, x * y)); break;
    case 3: Expect(Same(a / b, x / y)); break;
    case 4:
      Expect(SameBits(float(a), float(x)) && SameBits(double(a), double(x)));
      Expect(Same(SoftExtended(float(x)), (long double)float(x)) &&
             Same(SoftExtended(double(x)), (long double)double(x)));
      break;
    default:
      Expect((a == b) == (x == y) && (a != b) == (x != y) && (a < b) == (x < y) && (a <= b) == (x <= y) &&
             (a > b) == (x > y) && (a >= b) == (x >= y));
      break;
  }
}

void Decimal(const uint8_t* data, size_t size) {
  static const char kAlphabet[] = "01234567890123456789012345678901234567890000.eE+- ";
  std::string text;
  for (size_t i = 0; i < size && i < 400; ++i) text += kAlphabet[data[i] % (sizeof kAlphabet - 1)];
  char* end = nullptr;
  const long double want = std::strtold(text.c_str(), &end);
  size_t used = 0;
  const SoftExtended got = machine::SoftExtendedFromDecimal(text, &used);
  Expect(Same(got, want) && used == size_t(end - text.c_str()));
  if (!isfinite(got)) return;
  const int count = 1 + int(size % 19);
  char printed[64], digits[19];
  std::snprintf(printed, sizeof printed, "%.*Le", count - 1, fabsl(want));
  const int exponent = machine::SoftExtendedDigits(got, count, digits);
  std::string expected(1, printed[0]);
  if (count > 1) expected.append(printed + 2, size_t(count - 1));
  Expect(std::string(digits, size_t(count)) == expected && exponent == std::atoi(std::strchr(printed, 'e') + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 21) {
    Operation(Take(data), Take(data + 10), data[20]);
    data += 21;
    size -= 21;
  }
  Decimal(data, size);
  return 0;
}
