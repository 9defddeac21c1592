// SoftExtended against the x87 unit: every operation and conversion on millions
// of hard operands, bit for bit, the decimal reader against glibc's strtold and
// the digits against its printf, and hand-worked edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string>

#include "machine/extended_float.h"
#include "tests/extended_cases.h"

#if __LDBL_MANT_DIG__ != 64
#error "the differential test needs long double in the x87 format"
#endif

namespace {

using extcases::Bits;
using extcases::FromNative;
using extcases::Hex;
using extcases::Native;
using extcases::Rng;
using machine::SoftExtended;
using machine::soft_extended::U128;

// Sanitizer builds run everything slower; the cases stay the same kind.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kScale = 10;
#else
// Divides the number of random cases in each loop: the main test runs 4000000 cases normally and
// 400000 with the sanitizer.
constexpr long kScale = 1;
#endif

// Builds a value from its raw x87 fields: se holds the sign in bit 15 and the exponent biased by
// 0x3FFF, and sig carries an explicit integer bit at the top. The magnitude is sig * 2^(exponent -
// 0x3FFF - 63), so X(0x3FFF, kOne) is 1 and X(0x3FFF - 64, kOne) is 2^-64. An exponent field of 0
// scales like 1.
SoftExtended X(uint16_t se, uint64_t sig) { return SoftExtended::FromBits(se, sig); }
// The integer bit alone, which is the significand of any normal power of two. Lower bits added to
// it are the fraction; the lowest is worth 2^-63 when the exponent is 0x3FFF.
constexpr uint64_t kOne = uint64_t(1) << 63;

// Compares encodings rather than values, since == would call +0 and -0 equal and a NaN unequal to
// itself. Both differences matter in these tests.
bool Same(SoftExtended a, SoftExtended b) { return Bits(a) == Bits(b); }

// The constant seed makes a failing case come back on the next run. Each case is computed by the
// hardware and by SoftExtended, and the two results are compared as bits.
TEST(SoftExtended, EveryOperationAgreesWithTheUnitBitForBit) {
  Rng r{20261222};
  long counts[extcases::kOpCount] = {};
  long failures = 0;
  const long cases = 4000000 / kScale;
  for (long i = 0; i < cases; ++i) {
    extcases::Case c = extcases::MakeCase(r);
    ++counts[c.op];
    extcases::Result want = extcases::NativeResult(c), got = extcases::SoftResult(c);
    // The count goes up only on a mismatch, because && stops at the first false operand. The first
    // 20 mismatches are printed and later ones merely counted, so a broad failure stays readable.
    if (!(want == got) && ++failures <= 20) {
      ADD_FAILURE() << extcases::Describe(c) << ": unit " << std::hex << want.high << ":" << want.low << ", soft "
                    << got.high << ":" << got.low;
    }
  }
  EXPECT_EQ(failures, 0);
  // Guards the test itself: an operation drawn in no more than a twentieth of the cases, 200000 of
  // 4000000, would mean the generator hardly tried it.
  for (int op = 0; op < extcases::kOpCount; ++op) EXPECT_GT(counts[op], cases / 20) << extcases::OpName(op);
}

// The expected bits are written out by hand, so these cases hold without the hardware's answer.
// They cover ties, both ends of the range, signed zeros and the choice of NaN.
TEST(SoftExtended, HandWorkedRounding) {
  const SoftExtended one = 1.0, two = 2.0;
  const SoftExtended ulpHalf = X(0x3FFF - 64, kOne);  // 2^-64, half an ulp of 1
  struct Case {
    const char* what;
    SoftExtended got, want;
  };
  // Just below 2 the spacing is 2^-63, so 2 - 2^-64 lies halfway between 2 and an all-ones
  // significand; that one is odd, and 2 wins. The square of 2^64 - 1 is 2^128 - 2^65 + 1 with a
  // spacing of 2^64, so the final 1 is dropped and the significand is 2^64 - 2. Three smallest
  // subnormals halved make 1.5 units, a tie that goes to the even 2.
  const Case cases[] = {
      {"1 + 2^-64 ties to the even 1", one + ulpHalf, one},
      {"(1 + 2^-63) + 2^-64 ties up to the even neighbour", X(0x3FFF, kOne | 1) + ulpHalf, X(0x3FFF, kOne | 2)},
      {"1 + 2^-64 (1 + 2^-63) is past the half", one + X(0x3FFF - 64, kOne | 1), X(0x3FFF, kOne | 1)},
      {"2 - 2^-65 rounds to 2", two - X(0x3FFF - 65, kOne), two},
      {"2 - 2^-64 ties to the even 2", two - ulpHalf, two},
      {"2 - 2^-63 is exact", two - X(0x3FFF - 63, kOne), X(0x3FFF, ~uint64_t(0))},
      {"1 / 3", one / SoftExtended(3), X(0x3FFD, 0xAAAAAAAAAAAAAAABull)},
      {"2 / 3", two / SoftExtended(3), X(0x3FFE, 0xAAAAAAAAAAAAAAABull)},
      {"(2^64 - 1)^2 rounds down", X(0x3FFF + 63, ~uint64_t(0)) * X(0x3FFF + 63, ~uint64_t(0)),
       X(0x3FFF + 127, ~uint64_t(0) - 1)},
      {"the largest doubled overflows", std::numeric_limits<SoftExtended>::max() * two,
       std::numeric_limits<SoftExtended>::infinity()},
      {"the largest plus half its ulp ties to infinity",
       std::numeric_limits<SoftExtended>::max() + X(0x7FFE - 64, kOne), std::numeric_limits<SoftExtended>::infinity()},
      {"the smallest normal halved is subnormal", X(0x0001, kOne) / two, X(0x0000, kOne >> 1)},
      {"the smallest normal less the smallest subnormal", X(0x0001, kOne) - X(0, 1), X(0x0000, ~kOne)},
      {"the smallest subnormal halved ties to 0", X(0, 1) / two, SoftExtended()},
      {"three smallest subnormals halved tie to 2", X(0, 3) / two, X(0, 2)},
      {"the largest subnormal plus the smallest is normal", X(0, ~kOne) + X(0, 1), X(0x0001, kOne)},
      {"1 - 1 is +0", one - one, SoftExtended()},
      {"-0 + -0 is -0", X(0x8000, 0) + X(0x8000, 0), X(0x8000, 0)},
      {"-0 - +0 is -0", X(0x8000, 0) - SoftExtended(), X(0x8000, 0)},
      {"0 * -5 is -0", SoftExtended() * SoftExtended(-5), X(0x8000, 0)},
      {"-1 / +infinity is -0", -one / std::numeric_limits<SoftExtended>::infinity(), X(0x8000, 0)},
      {"1 / -0 is -infinity", one / X(0x8000, 0), -std::numeric_limits<SoftExtended>::infinity()},
      {"infinity - infinity is the indefinite NaN",
       std::numeric_limits<SoftExtended>::infinity() - std::numeric_limits<SoftExtended>::infinity(),
       X(0xFFFF, 0xC000000000000000ull)},
      {"0 / 0 is the indefinite NaN", SoftExtended() / SoftExtended(), X(0xFFFF, 0xC000000000000000ull)},
      {"a quiet NaN beats a signalling one with a larger payload",
       X(0x7FFF, 0x8000000000000005ull) + X(0xFFFF, 0xC000000000000001ull), X(0xFFFF, 0xC000000000000001ull)},
      {"1 - NaN keeps the NaN's sign", one - X(0xFFFF, 0xC000000000000003ull), X(0xFFFF, 0xC000000000000003ull)},
      {"-NaN flips only the sign", -X(0x7FFF, 0xA000000000000000ull), X(0xFFFF, 0xA000000000000000ull)},
      {"a float signalling NaN comes in quiet", SoftExtended(std::bit_cast<float>(0x7F800001u)),
       X(0x7FFF, 0xC000010000000000ull)},
      {"the smallest float subnormal is normal here", SoftExtended(std::bit_cast<float>(1u)), X(0x3FFF - 149, kOne)},
      {"INT64_MIN", SoftExtended(INT64_MIN), X(0xBFFF + 63, kOne)},
      {"UINT64_MAX", SoftExtended(UINT64_MAX), X(0x3FFF + 63, ~uint64_t(0))},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Same(c.got, c.want)) << c.what << ": " << Hex(c.got) << " not " << Hex(c.want);
}

// Narrowing to float or double must round once, straight from the 64-bit significand, while
// conversion to an integer drops the fraction. The sums used as inputs fit in 64 bits, so they add
// no rounding of their own.
TEST(SoftExtended, HandWorkedConversionsOut) {
  const SoftExtended one = 1.0;
  EXPECT_EQ(float(one + X(0x3FFF - 24, kOne)), 1.0f);                                             // a tie, to even
  // Bit 39 is worth 2^(39 - 63) = 2^-24, half a float ulp of 1. The lowest bit puts the value just
  // above the tie, so it rounds up where the line before stayed at 1.
  EXPECT_EQ(float(X(0x3FFF, kOne | uint64_t(1) << 39 | 1)), 1.0f + 0x1p-23f);                     // just past it
  EXPECT_EQ(double(one + X(0x3FFF - 53, kOne) + X(0x3FFF - 63, kOne)), 1.0 + 0x1p-52);            // just past the tie
  EXPECT_EQ(float(X(0x3FFF + 127, ~uint64_t(0) << 39)), std::numeric_limits<float>::infinity());  // ties to 2^128
  // Shifting by 40 leaves 24 ones, exactly a float's precision, so the largest float comes out
  // unchanged. The 25 ones of the line before lie halfway to 2^128.
  EXPECT_EQ(float(X(0x3FFF + 127, ~uint64_t(0) << 40)), std::numeric_limits<float>::max());
  EXPECT_EQ(float(X(0x3FFF - 150, kOne)), 0.0f);  // half the smallest: to 0
  EXPECT_EQ(float(X(0x3FFF - 150, kOne | 1)), 0x1p-149f);
  EXPECT_EQ(double(X(0x3FFF - 1074, kOne | (kOne >> 1))), 0x1p-1073);  // 1.5 smallest: a tie, to 2
  EXPECT_EQ(int(SoftExtended(-2.75)), -2);
  // The range check has to apply to the truncated value: the fraction .9 lies above INT32_MAX but
  // is dropped.
  EXPECT_EQ(int(SoftExtended(2147483647.9)), 2147483647);
  EXPECT_EQ(int(SoftExtended(2147483648.0)), INT32_MIN);  // the unit's integer indefinite
  // The low 32 bits of 2^32 are zero, so this would give 0 if the conversion went through 64 bits
  // and kept the lower half.
  EXPECT_EQ(int(SoftExtended(4294967296.0)), INT32_MIN);
  EXPECT_EQ(int(SoftExtended(-3e9)), INT32_MIN);
  EXPECT_EQ((long long)X(0x3FFF + 63, kOne), INT64_MIN);
  // The value is 2^63 - 0.5. Truncation gives INT64_MAX, whereas rounding to nearest would reach
  // 2^63 and leave the range.
  EXPECT_EQ((long long)X(0x3FFF + 62, ~uint64_t(0)), INT64_MAX);
  EXPECT_EQ((long long)std::numeric_limits<SoftExtended>::quiet_NaN(), INT64_MIN);
  // Unlike the signed case, the unsigned result is the low half of the 64-bit integer: -1 has all
  // its bits set.
  EXPECT_EQ((unsigned)SoftExtended(-1), 0xFFFFFFFFu);
  EXPECT_EQ((unsigned long long)X(0x3FFF + 63, ~uint64_t(0)), UINT64_MAX);
  EXPECT_EQ((unsigned long long)SoftExtended(1e30), 0u);
}

// Integer conversions where the language defines them: truncation toward zero.
TEST(SoftExtended, IntegerConversionsAgreeWithTheUnit) {
  Rng r{7};
  for (long i = 0; i < 400000 / kScale; ++i) {
    // The exponents run from 2^-3 to 2^66 with either sign, so the values fall below 1, across the
    // range of each integer type and beyond the 64-bit ones.
    SoftExtended v = extcases::Canonical((r.Below(2) << 15) | (0x3FFF - 3 + r.Below(70)), extcases::Significand(r));
    long double n = Native(v);
    SCOPED_TRACE(Hex(v));
    // The guards admit values whose truncation fits the type, because the native cast is undefined
    // for others. -2147483648.5 is therefore allowed here. The 64-bit guard needs no such margin,
    // as values of that size are spaced 1 apart.
    if (n > -0x1p31L - 1 && n < 0x1p31L) {
      ASSERT_EQ(int(v), int(n));
    }
    if (n >= -0x1p63L && n < 0x1p63L) {
      ASSERT_EQ((long long)v, (long long)n);
    }
    if (n > -1 && n < 0x1p32L) {
      ASSERT_EQ((unsigned)v, (unsigned)n);
    }
    if (n > -1 && n < 0x1p64L) {
      ASSERT_EQ((unsigned long long)v, (unsigned long long)n);
    }
  }
}

// The special values are compared as bits so that the NaN patterns count as well. The integer
// constants matter to generic code that sizes buffers or loops from numeric_limits.
TEST(SoftExtended, LimitsMatchTheUnit) {
  using L = std::numeric_limits<long double>;
  using S = std::numeric_limits<SoftExtended>;
  EXPECT_TRUE(Same(S::min(), FromNative(L::min())));
  EXPECT_TRUE(Same(S::max(), FromNative(L::max())));
  EXPECT_TRUE(Same(S::lowest(), FromNative(L::lowest())));
  EXPECT_TRUE(Same(S::epsilon(), FromNative(L::epsilon())));
  EXPECT_TRUE(Same(S::round_error(), FromNative(L::round_error())));
  EXPECT_TRUE(Same(S::infinity(), FromNative(L::infinity())));
  EXPECT_TRUE(Same(S::quiet_NaN(), FromNative(L::quiet_NaN())));
  EXPECT_TRUE(Same(S::signaling_NaN(), FromNative(L::signaling_NaN())));
  EXPECT_TRUE(Same(S::denorm_min(), FromNative(L::denorm_min())));
  EXPECT_EQ(S::digits, L::digits);
  EXPECT_EQ(S::digits10, L::digits10);
  EXPECT_EQ(S::max_digits10, L::max_digits10);
  EXPECT_EQ(S::min_exponent, L::min_exponent);
  EXPECT_EQ(S::min_exponent10, L::min_exponent10);
  EXPECT_EQ(S::max_exponent, L::max_exponent);
  EXPECT_EQ(S::max_exponent10, L::max_exponent10);
  EXPECT_EQ(S::tinyness_before, L::tinyness_before);
  EXPECT_TRUE(isinf(S::infinity()) && !isfinite(S::infinity()) && !isnan(S::infinity()));
  EXPECT_TRUE(isnan(S::quiet_NaN()) && !isinf(S::quiet_NaN()));
  // Negation must set the sign even on the smallest subnormal, and fabs must clear it without
  // touching the other bits.
  EXPECT_TRUE(signbit(-S::denorm_min()) && Same(fabs(-S::max()), S::max()));
}

// --- Decimal text in -------------------------------------------------------------

void ExpectParsesLikeStrtold(const std::string& text) {
  // strtold leaves end just past the text it accepted, or at the start if it found no number. The
  // soft reader must report the same length in used, so stopping at the right character is tested
  // along with the value.
  char* end = nullptr;
  long double want = std::strtold(text.c_str(), &end);
  size_t used = 0;
  SoftExtended got = machine::SoftExtendedFromDecimal(text, &used);
  // Some texts are over 13000 characters long, so the message shows the first 200 and the length.
  // A failed ASSERT returns from this helper alone; the calling loop goes on with its next text.
  ASSERT_TRUE(Same(got, FromNative(want))) << text.substr(0, 200) << " (" << text.size() << " chars): strtold "
                                           << Hex(FromNative(want)) << ", soft " << Hex(got);
  ASSERT_EQ(used, size_t(end - text.c_str())) << text.substr(0, 200);
}

// With n = 0 the result is empty, which the random texts use to produce numbers with no digits at
// all.
std::string RandomDigits(Rng& r, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('0' + r.Below(10));
  return s;
}

TEST(SoftExtendedFromDecimal, RandomTextsAsStrtold) {
#ifdef _WIN32
  GTEST_SKIP() << "this C library's strtold is not exact (ExtendedFromText.ReadsDecimalTextExactly holds the reader)";
#endif
  Rng r{11};
  for (long i = 0; i < 60000 / kScale; ++i) {
    std::string s;
    if (r.Below(4) == 0) s += " \t"[r.Below(2)];
    if (r.Below(2)) s += "+-"[r.Below(2)];
    if (r.Below(5) == 0) s += std::string(size_t(r.Below(5)), '0');
    std::string digits = RandomDigits(r, r.Below(40));
    // Positions 0 to size are places for the point, and size + 1 means that there is none. With no
    // digits this yields a lone point or nothing, and both are wanted as malformed input.
    size_t point = size_t(r.Below(int(digits.size()) + 2));
    // A character inserted, not a text: GCC 12 at -O3 sees a false overlap in the latter.
    if (point <= digits.size()) digits.insert(digits.begin() + std::ptrdiff_t(point), '.');
    s += digits;
    if (r.Below(4)) {
      s += "eE"[r.Below(2)];
      if (r.Below(2)) s += "+-"[r.Below(2)];
      // Mostly near the edges of the range, where the subnormals and overflow are.
      int e = r.Below(3) == 0 ? r.Below(400) : 4900 + r.Below(80);
      // One exponent in ten keeps its letter but gets no digits. The number then ends before the
      // letter, and the count of characters used must say so.
      if (r.Below(10)) s += std::to_string(e);
    }
    // Appends a letter, a space or the digit 1. The first two must stop the reader; the digit may
    // instead lengthen the number.
    if (r.Below(6) == 0) s += "x 1"[r.Below(3)];
    ExpectParsesLikeStrtold(s);
  }
}

TEST(SoftExtendedFromDecimal, PrintedValuesReadBack) {
#ifdef _WIN32
  GTEST_SKIP() << "this C library's strtold is not exact (ExtendedFromText.ReadsDecimalTextExactly holds the reader)";
#endif
  Rng r{12};
  char buf[64];
  for (long i = 0; i < 20000 / kScale; ++i) {
    // Infinities and NaNs are passed over, because printf writes them as words and this test is
    // about digits.
    SoftExtended v = extcases::Operand(r);
    if (!isfinite(v)) continue;
    // Prints 1 to 26 significant digits. The short texts do not lead back to v, so the two readers
    // are compared with each other and not with v.
    std::snprintf(buf, sizeof buf, "%.*Le", r.Below(26), Native(v));
    ExpectParsesLikeStrtold(buf);
  }
}

// The program's own reader of decimal text, on every host: values just below a
// power of two at huge exponents, which round down to the largest significand, and
// signed text with no digits, which is +0. (The bits are glibc's strtold's.)
TEST(ExtendedFromText, ReadsDecimalTextExactly) {
  // The last two rows can be checked by hand. 0.1 is 1.6 * 2^-4, so its exponent field is 0x3FFF -
  // 4 = 0x3FFB and its repeating significand rounds up to end in d. -2.5 is 1.25 * 2, so the field
  // is 0x4000 with the sign bit added, and the significand is 0xA followed by zeros.
  const struct {
    const char* text;
    uint16_t signExponent;
    uint64_t significand;
  } cases[] = {
      {"2.705136228899463651535516e+4919", 0x7fd4, 0xffffffffffffffff},
      {"-9.81276522549189682866e+1984", 0xd9c0, 0xffffffffffffffff},
      {"-1.9364879711078792619e+4526", 0xfaba, 0xffffffffffffffff},
      {"5.581546563256891435517e+4543", 0x7af4, 0xffffffffffffffff},
      {"2.269232741083587198298004e+4926", 0x7feb, 0xffffffffffffffff},
      {"3.717910922991349265691450e+4930", 0x7ff9, 0xffffffffffffffff},
      {"-7.1420526144551526032e+3259", 0xea4b, 0xffffffffffffffff},
      {"-.e4937", 0x0000, 0},
      {"-E+4976", 0x0000, 0},
      {"0.1", 0x3ffb, 0xcccccccccccccccd},
      {"-2.5", 0xc000, 0xa000000000000000},
  };
  for (const auto& c : cases) {
    const SoftExtended got = FromNative(machine::ExtendedFromText(c.text));
    EXPECT_TRUE(Same(got, SoftExtended::FromBits(c.signExponent, c.significand))) << c.text << ": " << Hex(got);
  }
}

// Exact decimal texts of x and of its successor: their mean is the midpoint that
// must round to the even one of the two; a digit more or less decides it.
std::string ExactFixed(long double x, int decimals) {
  // The extra 6000 characters hold the integer part, which has at most 4933 digits, plus the point
  // and the terminator. The text is exact only if the caller asks for enough decimals: a multiple
  // of 2^-n needs n of them.
  std::string s(size_t(decimals) + 6000, '\0');
  int n = std::snprintf(s.data(), s.size(), "%.*Lf", decimals, x);
  s.resize(size_t(n));
  return s;
}

std::string Midpoint(const std::string& a, const std::string& b) {  // same layout, a < b, both positive
  // Adds the two texts from the right, as on paper. The result has one more place at the front for
  // the last carry, so digit i of the inputs lands at i + 1.
  std::string sum(a.size() + 1, '0');
  int carry = 0;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] == '.') {
      sum[i + 1] = '.';
      continue;
    }
    int d = (a[i] - '0') + (b[i] - '0') + carry;
    sum[i + 1] = char('0' + d % 10);
    carry = d / 10;
  }
  sum[0] = char('0' + carry);
  std::string half;  // sum / 2, digit by digit from the left; the sum is odd in its last place
  // Long division by 2, with the remainder carried into the next digit. For 1.0 and 1.1 the sum is
  // 02.1; its digits give 01.0 with a remainder of 1, and the final 5 makes 01.05. The leading
  // zero does not change the value.
  int rest = 0;
  for (char c : sum) {
    if (c == '.') {
      half += '.';
      continue;
    }
    int d = rest * 10 + (c - '0');
    half += char('0' + d / 2);
    rest = d % 2;
  }
  // The last remainder becomes one more decimal place. Whole numbers have no point yet, so it is
  // added with the 5: 5 and 6 give 5.5.
  if (rest) half += half.find('.') == std::string::npos ? ".5" : "5";
  return half;
}

TEST(SoftExtendedFromDecimal, MidpointsTieToEven) {
  Rng r{13};
  for (long i = 0; i < 1500 / kScale; ++i) {
    // Up to an ulp of 1, so that the midpoint has a fraction ending in 5; a few subnormal.
    int biased = r.Below(16) == 0 ? r.Below(3) : 0x3FFF - 200 + r.Below(264);
    SoftExtended x = extcases::Canonical(biased, extcases::Significand(r));
    SoftExtended next = SoftExtended::FromBits(x.signExponent, x.significand + 1);
    // Adding 1 to an all-ones significand wraps to 0, so next would not be the successor. Such
    // values are skipped.
    if (x.significand == ~uint64_t(0)) continue;
    // The successor of the largest subnormal has its integer bit set and is therefore a normal
    // number, which is encoded with exponent field 1. The value is the same under either field.
    if (next.significand == kOne && biased == 0) next.signExponent = 1;
    // The exponent of the lowest significand bit, and so the number of decimals for an exact text.
    // For x = 1 it is -63, giving 63 decimals. Field 0 is treated as 1 because subnormals share
    // that scale.
    int lsb = (biased == 0 ? 1 : biased) - 0x3FFF - 63;
    int decimals = lsb < 0 ? -lsb : 0;
    std::string a = ExactFixed(Native(x), decimals), b = ExactFixed(Native(next), decimals);
    a.insert(0, b.size() - a.size(), '0');  // the successor may have one digit more
    std::string mid = Midpoint(a, b);
    SCOPED_TRACE(Hex(x));
    ExpectParsesLikeStrtold(mid);
    // Digits far behind the midpoint put the text just above it, so the result must be the
    // successor even where the tie would go to x.
    ExpectParsesLikeStrtold(mid + "0000000001");
    std::string below = mid;
    // The midpoint ends in 5 because the sum of two neighbours is odd in its last place. A 4
    // followed by nines lies just below it, so the result must be x.
    below.back() = '4';
    ExpectParsesLikeStrtold(below + "9999999999");
    // A negative tie must go to the even neighbour as well, and an exponent of -0 must change
    // nothing.
    ExpectParsesLikeStrtold("-" + mid + "e-0");
  }
}

TEST(SoftExtendedFromDecimal, LongTextsAndTheEdges) {
  // Enough zeros to push the digit count or the exponent far outside the format's range while the
  // value is 1. A reader that judged either of them alone would report overflow or zero.
  const std::string zeros(13000, '0');
  // The huge exponents must saturate instead of wrapping, and a zero must stay zero beside them.
  // The pair ending in 2642 and 2643 lies on either side of half the smallest subnormal: the first
  // rounds to 0, the second to that subnormal.
  const std::string cases[] = {
      "",
      ".",
      "-",
      "e5",
      "0",
      "-0",
      "-0.000e99",
      "0e999999999999999999",
      "1e-999999999999999999",
      "1e999999999999999999",
      "1.18973149535723176502e4932",
      "1.18973149535723176508e4932",
      "1.18973149535723176509e4932",
      "3.64519953188247460253e-4951",
      "1.82259976594123730126e-4951",
      "1.8225997659412373012642e-4951",
      "1.8225997659412373012643e-4951",
      "3.3621031431120935063e-4932",
      "0.1",
      "0.3",
      "123456789012345678901234567890",
      "1" + zeros + "e-13000",
      "0." + zeros + "1e13001",
      // The exact midpoint between 1 and its successor, then with a non-zero digit far behind it.
      "1.00000000000000000005421010862427522170037264004349708557128906250",
      "1.00000000000000000005421010862427522170037264004349708557128906250" + zeros + "1",
      "1.00000000000000000005421010862427522170037264004349708557128906249" + std::string(13000, '9'),
  };
  for (const std::string& s : cases) ExpectParsesLikeStrtold(s);
}

// --- Decimal digits out ----------------------------------------------------------

void ExpectDigitsLikePrintf(SoftExtended v, int count) {
  char buf[64];
  // The format prints one digit before the point, so count - 1 decimals give count significant
  // digits. The absolute value keeps a minus sign from taking the place of the first digit.
  std::snprintf(buf, sizeof buf, "%.*Le", count - 1, fabsl(Native(v)));
  std::string want(1, buf[0]);
  // Skips the point at index 1, which is not printed when count is 1. For 12.5 and count 2 the
  // buffer is 1.2e+01, so the digits are 12 and the exponent is 1.
  if (count > 1) want += std::string(buf + 2, size_t(count - 1));
  int wantExponent = std::atoi(std::strchr(buf, 'e') + 1);
  // Room for the largest count used here, 19, with no terminator. That is why the comparison below
  // builds its string from an explicit length.
  char digits[19];
  int exponent = machine::SoftExtendedDigits(v, count, digits);
  ASSERT_EQ(std::string(digits, size_t(count)), want) << Hex(v) << " " << buf;
  ASSERT_EQ(exponent, wantExponent) << Hex(v) << " " << buf;
}

TEST(SoftExtendedDigits, RandomValuesAsPrintf) {
  Rng r{14};
  for (long i = 0; i < 30000 / kScale; ++i) {
    SoftExtended v = extcases::Operand(r);
    if (!isfinite(v)) continue;
    ExpectDigitsLikePrintf(v, 1 + r.Below(19));
  }
  // Zero has no leading digit to scale by, and the other two are the ends of the finite range,
  // where the power of ten is largest. Random operands may miss all three.
  ExpectDigitsLikePrintf(SoftExtended(), 18);
  ExpectDigitsLikePrintf(std::numeric_limits<SoftExtended>::max(), 18);
  ExpectDigitsLikePrintf(std::numeric_limits<SoftExtended>::denorm_min(), 18);
}

// Values whose digits end in an exact 5 just past the last digit kept.
TEST(SoftExtendedDigits, TiesRoundToEven) {
  Rng r{15};
  for (long i = 0; i < 20000 / kScale; ++i) {
    int n = 1 + r.Below(18);
    uint64_t d = 1;
    for (int k = 1; k < n; ++k) d *= 10;
    // d starts at 10^(n-1) and gains less than 9 times that, so it stays below 10^n. For n = 1 it
    // runs from 1 to 9.
    d += r.Next() % (d * 9);  // n digits
    if (r.Below(2)) {
      // d is below 10^18, which leaves room in 64 bits for the half. Keeping n digits must then
      // round to even: 12.5 gives 12 and 13.5 gives 14.
      ExpectDigitsLikePrintf(SoftExtended(d) + SoftExtended(0.5), n);  // d + 0.5, exact below 2^63
    } else {
      U128 v = U128(d) * 10 + 5;
      // Puts the 5 in front of up to five zeros, so the tie must be seen through a longer tail:
      // 125 and 125000 both give 12 for two digits. The bound keeps the product within 128 bits.
      for (int m = r.Below(6); m > 0 && v < (U128(1) << 100); --m) v *= 10;
      // Larger values are dropped, since the conversion below takes 64 bits. Those that remain fit
      // the significand exactly, so the tie survives.
      if (v >> 64) continue;
      ExpectDigitsLikePrintf(SoftExtended((unsigned long long)v), n);
    }
  }
}

}  // namespace
