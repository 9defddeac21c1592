#include "engine/parameter_file.h"

#include <cstdlib>
#include <string_view>

#include "machine/dos.h"

namespace engine {

namespace {

constexpr uint64_t kLineLimit = 255 + 2;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

size_t SkipDigits(std::string_view s, size_t i) {
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i;
}

// Reads one line: the bytes up to a line feed, without the carriage return that the
// shell puts before it. False when the file has no byte left.
bool ReadLine(machine::dos::TextFile& f, std::string& line) {
  line.clear();
  if (machine::dos::PeekChar(f) < 0) return false;
  for (int c; (c = machine::dos::GetChar(f)) >= 0 && c != '\n';) line.push_back(char(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

bool ParseRealLine(const std::string& text, float& value) {
  std::string_view s(text);
  size_t start = SkipBlanks(s, 0), i = start;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t intEnd = SkipDigits(s, i);
  size_t digits = intEnd - i;
  i = intEnd;
  if (i < s.size() && s[i] == '.') {
    size_t fracEnd = SkipDigits(s, i + 1);
    digits += fracEnd - (i + 1);
    i = fracEnd;
  }
  if (digits == 0) return false;
  // An exponent belongs to the number only when a whole number follows the E;
  // otherwise the E is the start of the ignored rest of the line.
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t expEnd = SkipDigits(s, j);
    if (expEnd > j) i = expEnd;
  }
  // The token is plain decimal by the checks above, so strtof (in the C locale the
  // program never leaves) rounds it once, to nearest, straight to single precision;
  // beyond the single range that rounding gives an infinity, as IEEE rounding does.
  std::string token(s.substr(start, i - start));
  char* end = nullptr;
  float v = std::strtof(token.c_str(), &end);
  if (end != token.c_str() + token.size()) return false;
  value = v;
  return true;
}

bool ParseDetailLine(const std::string& text, int16_t& value) {
  std::string_view s(text);
  size_t i = SkipBlanks(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t end = SkipDigits(s, i);
  if (end == i) return false;
  long magnitude = 0;
  for (; i < end; ++i) {
    magnitude = magnitude * 10 + (s[i] - '0');
    if (magnitude > 32768) return false;  // outside 16 bits whatever the sign
  }
  long v = negative ? -magnitude : magnitude;
  if (v > 32767) return false;
  value = int16_t(v);
  return true;
}

ReadOutcome ReadParameterFile(SetKind set, Parameters& p) {
  ReadOutcome out;
  const std::string name = kParameterFileName;
  machine::dos::TextFile f;
  if (int e = machine::dos::OpenText(name, f); e != 0) {
    out.error = "error opening " + name + " (I/O error " + std::to_string(e) + ")";
    return out;
  }
  const int lines = set == SetKind::kJulia ? 7 : 5;
  float* reals[] = {&p.XStart, &p.XStop, &p.YStart, &p.YStop, nullptr, &p.XPivot, &p.YPivot};
  std::string line;
  for (int n = 1; n <= lines; ++n) {
    // A line is read no further than 255 characters and its line end, however
    // large the file.
    machine::dos::LimitText(f, kLineLimit);
    bool present = ReadLine(f, line);
    if (int e = machine::dos::IoResult(f); e != 0) {
      out.error = "error reading " + name + " (I/O error " + std::to_string(e) + ")";
      break;
    }
    if (f.cut) {
      out.error = "error reading " + name + ": line " + std::to_string(n) + " is longer than 255 characters";
      break;
    }
    if (!present) {
      out.error = "error reading " + name + ": the file ends before line " + std::to_string(n);
      break;
    }
    bool good = n == 5 ? ParseDetailLine(line, p.Detail) : ParseRealLine(line, *reals[n - 1]);
    if (!good) {
      out.error = "error reading " + name + ": line " + std::to_string(n) +
                  (n == 5 ? " does not start with a whole number from -32768 to 32767"
                          : " does not start with a real number");
      break;
    }
  }
  machine::dos::CloseText(f);
  out.ok = out.error.empty();
  return out;
}

}  // namespace engine
