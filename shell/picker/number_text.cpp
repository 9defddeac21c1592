#include "shell/picker/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace shell {
namespace {

constexpr int kDigits = 18;

// The first 18 significant decimal digits of |v| and the exponent of the first.
void SignificantDigits(ExtendedReal v, char (&digits)[kDigits], int& exponent) {
  exponent = machine::ExtendedDigits(v, kDigits, digits);
}

// Keeps `kept` digits, rounding on the one digit after them.
void RoundDigits(char (&digits)[kDigits], int& exponent, int kept) {
  if (kept < 0) {
    std::fill(std::begin(digits), std::end(digits), '0');
    return;
  }
  if (kept >= kDigits) return;
  bool up = digits[kept] >= '5';
  std::fill(digits + kept, std::end(digits), '0');
  if (!up) return;
  int i = kept - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    ++digits[i];
  } else {
    // The carry ran past the first digit.
    std::fill(std::begin(digits), std::end(digits), '0');
    digits[0] = '1';
    ++exponent;
  }
}

char DigitAt(const char (&digits)[kDigits], int i) { return i >= 0 && i < kDigits ? digits[i] : '0'; }

std::string ExponentForm(bool negative, const char (&digits)[kDigits], int exponent, int n) {
  std::string s(1, negative ? '-' : ' ');
  s += digits[0];
  s += '.';
  for (int i = 1; i < n; ++i) s += DigitAt(digits, i);
  s += 'E';
  s += exponent < 0 ? '-' : '+';
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", std::abs(exponent));
  s += buf;
  return s;
}

std::string FixedForm(bool negative, const char (&digits)[kDigits], int exponent, int d) {
  std::string s = negative ? "-" : "";
  if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i) s += DigitAt(digits, i);
  } else {
    s += '0';
  }
  if (d > 0) {
    s += '.';
    if (exponent >= 0) {
      for (int i = 0; i < d; ++i) s += DigitAt(digits, exponent + 1 + i);
    } else {
      int zeros = std::min(-exponent - 1, d);
      s.append(size_t(zeros), '0');
      for (int i = 0; i < d - zeros; ++i) s += DigitAt(digits, i);
    }
  }
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Rule 2 at position i of s: an optional sign, then decimal digits or "$" and hex
// digits. On success i is past the integer.
bool ScanInteger(std::string_view s, size_t& i, int64_t& value, int& errorPos) {
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint64_t magnitude = 0;
  if (i < s.size() && s[i] == '$') {
    ++i;
    size_t start = i;
    while (i < s.size() && HexValue(s[i]) >= 0) {
      magnitude = magnitude * 16 + uint64_t(HexValue(s[i]));
      if (magnitude > 0xFFFFFFFFull) {
        errorPos = int(i) + 1;
        return false;
      }
      ++i;
    }
    if (i == start) {
      errorPos = int(i) + 1;
      return false;
    }
    // Hexadecimal fills 32 bits: $FFFFFFFF is -1.
    int64_t v = int32_t(uint32_t(magnitude));
    value = negative ? -v : v;
    return true;
  }
  size_t start = i;
  while (i < s.size() && IsDigit(s[i])) {
    magnitude = magnitude * 10 + uint64_t(s[i] - '0');
    if (magnitude >= (1ull << 31)) {
      errorPos = int(i) + 1;
      return false;
    }
    ++i;
  }
  if (i == start) {
    errorPos = int(i) + 1;
    return false;
  }
  value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  return true;
}

size_t SkipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

// One token of a text file, as ReadReal and ReadInteger take it.
std::string ReadToken(machine::dos::TextFile& f, size_t keep) {
  for (;;) {
    int c = machine::dos::PeekChar(f);
    if (c < 0 || c == kEndOfFileMark) return {};
    if (c > 32) break;
    machine::dos::GetChar(f);
  }
  std::string token;
  for (;;) {
    int c = machine::dos::PeekChar(f);
    if (c <= 32) break;  // the end of the file, white space and the end-of-file mark end it
    machine::dos::GetChar(f);
    if (token.size() < keep) token += char(c);
  }
  return token;
}

void SetNumericError(machine::dos::TextFile& f) {
  if (f.error == 0) f.error = machine::dos::kInvalidNumericFormat;
}

}  // namespace

std::string FormatReal(Real value, int width, int decimals) {
  ExtendedReal v = value;
  bool negative = v < 0;
  if (!machine::isfinite(v)) {
    std::string s = v != v ? " NAN" : negative ? "-INF" : " INF";
    if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), ' ');
    return s;
  }
  char digits[kDigits];
  int exponent = 0;
  SignificantDigits(v, digits, exponent);
  std::string s;
  // 10^36 rounded to the extended format, as a long double literal would be.
  static const ExtendedReal kFixedLimit = machine::ExtendedFromText("1e36");
  if (decimals < 0 || machine::fabs(v) >= kFixedLimit) {
    int n = decimals < 0 ? std::clamp(width - 8, 2, kDigits) : kDigits;
    RoundDigits(digits, exponent, n);
    s = ExponentForm(negative, digits, exponent, n);
  } else {
    int d = std::min(decimals, kDigits);
    RoundDigits(digits, exponent, d + exponent + 1);
    s = FixedForm(negative, digits, exponent, d);
  }
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), ' ');
  return s;
}

std::string ValueLine(std::string_view label, Real value) {
  std::string s(label);
  if (value >= 0) s += ' ';
  return s + FormatReal(value, 3, 8);
}

ParsedReal ParseReal(std::string_view text) {
  ParsedReal r;
  size_t i = SkipBlanks(text);
  std::string number;  // sign, all digits, and the decimal exponent they stand for
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  size_t digits = 0;
  long long fraction = 0;
  bool point = false;
  std::string mantissa;
  while (i < text.size() && IsDigit(text[i])) {
    mantissa += text[i++];
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    point = true;
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      mantissa += text[i++];
      ++digits;
      ++fraction;
    }
  }
  if (digits == 0 && !point) {
    r.errorPos = int(i) + 1;
    return r;
  }
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (!ScanInteger(text, i, exponent, r.errorPos)) return r;
    if (exponent <= -4999 || exponent >= 4999) {
      r.errorPos = int(i);
      return r;
    }
  }
  if (i < text.size()) {
    r.errorPos = int(i) + 1;
    return r;
  }
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict)
  // wherever a string's contents are replaced from a pointer (the chain of
  // temporaries that mantissa + "e" + ... builds, or mantissa = "0").
  number += mantissa;
  if (mantissa.empty()) number += '0';  // a point alone
  number += 'e';
  number += std::to_string(exponent - fraction);
  ExtendedReal v = machine::ExtendedFromText(number);
  if (machine::isinf(v)) {  // beyond the extended range
    r.errorPos = 1;
    return r;
  }
  r.value = v;
  return r;
}

ParsedInteger ParseInteger(std::string_view text) {
  ParsedInteger r;
  size_t i = SkipBlanks(text);
  int64_t v = 0;
  if (!ScanInteger(text, i, v, r.errorPos)) return r;
  if (i < text.size()) {
    r.errorPos = int(i) + 1;
    return r;
  }
  r.value = int32_t(v);
  return r;
}

Real ReadReal(machine::dos::TextFile& file) {
  std::string token = ReadToken(file, 64);
  if (token.empty()) return 0;
  ParsedReal r = ParseReal(token);
  const Real stored = Real(r.value);
  if (r.errorPos != 0 || std::isinf(stored)) {
    SetNumericError(file);
    return 0;
  }
  return stored;
}

int32_t ReadInteger(machine::dos::TextFile& file) {
  std::string token = ReadToken(file, 32);
  if (token.empty()) return 0;
  ParsedInteger r = ParseInteger(token);
  if (r.errorPos != 0) SetNumericError(file);
  return r.value;
}

void SkipLine(machine::dos::TextFile& file) {
  for (;;) {
    int c = machine::dos::GetChar(file);
    if (c < 0 || c == '\n') return;
    if (c == '\r') {
      if (machine::dos::PeekChar(file) == '\n') machine::dos::GetChar(file);
      return;
    }
  }
}

void SkipLineBeforeEndMark(machine::dos::TextFile& file) {
  if (machine::dos::PeekChar(file) != kEndOfFileMark) SkipLine(file);
}

Real ParseViewValue(std::string_view text) {
  // Clamped before it is stored, so that 1E400 is 5 like any other large value.
  ExtendedReal v = ParseReal(text).value;
  return Real(std::clamp(v, ExtendedReal(-5), ExtendedReal(5)));
}

}  // namespace shell
