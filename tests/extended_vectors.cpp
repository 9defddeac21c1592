// extended_vectors: the differential test's cases carried to a machine without the
// x87 unit. On x86-64, `write FILE` records the unit's results (glibc's decimal
// conversions, and the reference loop's escape counts for a few picture columns) for
// a fixed set of cases; anywhere, `check FILE` computes them again with SoftExtended
// and reports every difference. The WebAssembly build runs the check under node.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/picture.h"
#include "machine/extended_float.h"
#include "tests/extended_cases.h"

namespace {

using extcases::Rng;
using machine::SoftExtended;

// Views whose columns the reference loop computes in both: the benchmark's, a Julia
// set whose zy stays subnormal, and one close around the real axis.
struct View {
  // The set and corners go into the engine's parameters as they stand.
  engine::SetKind set;
  float x0, x1, y0, y1;
  int detail;
  // The pivot, left at zero in the Mandelbrot rows.
  float px, py;
};
// A column record in the file names its view only by its index here. Reordering or editing these
// rows makes Check compare an existing file against other pictures, while a row added at the end
// leaves old records valid.
const View kViews[] = {
    {engine::SetKind::kMandelbrot, -0.1f, 0.1f, -0.1f, 0.1f, 768, 0, 0},
    {engine::SetKind::kMandelbrot, -2, 0.5f, -1.25f, 1.25f, 768, 0, 0},
    {engine::SetKind::kJulia, -1.6f, 1.6f, -1.2f, 1.2f, 768, -0.4f, 0.6f},
    {engine::SetKind::kMandelbrot, -0.7454f, -0.7452f, 0.11263f, 0.11277f, 768, 0, 0},
    {engine::SetKind::kJulia, -1.8f, 1.8f, 0, 0, 770, -1, 1e-38f},
    {engine::SetKind::kMandelbrot, -0.1f, 0.1f, -1e-20f, 1e-20f, 768, 0, 0},
};

// Write and Check both build their pictures here, so a recorded column and its recomputation start
// from the same parameters.
engine::Picture Prepare(const View& v) {
  engine::Parameters p;
  p.XStart = v.x0, p.XStop = v.x1, p.YStart = v.y0, p.YStop = v.y1;
  p.Detail = int16_t(v.detail);
  p.XPivot = v.px, p.YPivot = v.py;
  return engine::PreparePicture(v.set, engine::Colouring::kBanded, p);
}

#if __LDBL_MANT_DIG__ == 64
constexpr long kOperations = 100000;
constexpr long kTexts = 3000;
constexpr long kDigitCases = 3000;

// A random decimal text over the whole range, as the shell's reader builds them.
std::string RandomText(Rng& r) {
  std::string s = r.Below(2) ? "-" : "";
  // Up to 30 digits, more than the 20 at most that a 64-bit significand needs, so many texts have
  // to be rounded.
  int n = 1 + r.Below(30);
  for (int i = 0; i < n; ++i) s += char('0' + r.Below(10));
  // Appended in pieces: GCC 12 at -O3 sees a false overlap in "e" + a temporary.
  s += 'e';
  // About a third of the exponents spread over -4950 to 4949, reaching overflow and the subnormals
  // at the ends of the extended range; the others stay within -30 to 29, where ordinary values
  // lie.
  s += std::to_string(r.Below(3) == 0 ? r.Below(9900) - 4950 : r.Below(60) - 30);
  return s;
}

// Each record is one line that opens with its kind, and Check reads the fields back in the order
// printed here. The result is 0, or 2 when the file can't be opened or closed properly.
int Write(const char* path) {
  FILE* f = std::fopen(path, "w");
  if (!f) return 2;
  // One generator with a fixed seed feeds all three random loops in turn, so changing a count or
  // the draws in one loop changes the cases of the later ones.
  Rng r{424242};
  for (long i = 0; i < kOperations; ++i) {
    extcases::Case c = extcases::MakeCase(r);
    extcases::Result want = extcases::NativeResult(c);
    std::fprintf(f, "op %d %04x %016llx %04x %016llx %016llx %04x %016llx\n", c.op, c.a.signExponent,
                 (unsigned long long)c.a.significand, c.b.signExponent, (unsigned long long)c.b.significand,
                 (unsigned long long)c.raw, want.high, (unsigned long long)want.low);
  }
  for (long i = 0; i < kTexts; ++i) {
    // The text has no blanks and at most 37 characters, so Check can read it back as one word into
    // its 128-byte buffer.
    std::string text = RandomText(r);
    SoftExtended want = extcases::FromNative(std::strtold(text.c_str(), nullptr));
    std::fprintf(f, "text %s %04x %016llx\n", text.c_str(), want.signExponent, (unsigned long long)want.significand);
  }
  for (long i = 0; i < kDigitCases; ++i) {
    SoftExtended v = extcases::Operand(r);
    // Infinities and NaNs have no digits to compare, so the file may hold fewer digit records than
    // kDigitCases.
    if (!isfinite(v)) continue;
    int count = 1 + r.Below(19);
    char buf[64];
    // The precision counts digits after the point, hence one less than count: three digits give a
    // form like 1.23e+05. The sign is dropped first, so the first character is a digit.
    std::snprintf(buf, sizeof buf, "%.*Le", count - 1, fabsl(extcases::Native(v)));
    std::fprintf(f, "digits %04x %016llx %d %s\n", v.signExponent, (unsigned long long)v.significand, count, buf);
  }
#if QV_NATIVE_EXTENDED  // the engines' Ext is the unit itself
  const int kViewColumns[] = {240, 301, 435, 512, 630};
  for (int v = 0; v < int(std::size(kViews)); ++v) {
    const engine::Picture pic = Prepare(kViews[v]);
    for (int column : kViewColumns) {
      int16_t counts[engine::kRows];
      engine::ReferenceColumn(pic, column, counts);
      // The view's index and the column lead, then one count for each of the kRows rows on the
      // same line.
      std::fprintf(f, "column %d %d", v, column);
      for (int16_t n : counts) std::fprintf(f, " %d", n);
      std::fprintf(f, "\n");
    }
  }
#endif
  // Buffered output may fail only when it is flushed, on a full disk for example, so the close
  // decides the result too.
  return std::fclose(f) == 0 ? 0 : 2;
}
#endif

// Returns 0 when everything agrees, 1 for differences, a malformed file or an empty one, and 2
// when the file can't be opened.
int Check(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) return 2;
  long checked = 0, failed = 0;
  bool malformed = false;
  char kind[16];
  while (std::fscanf(f, "%15s", kind) == 1) {
    unsigned ah = 0, bh = 0, wh = 0;
    unsigned long long al = 0, bl = 0, raw = 0, wl = 0;
    bool ok = false;
    std::string what;
    if (std::strcmp(kind, "op") == 0) {
      extcases::Case c;
      // The operation number is checked before SoftResult uses it.
      if (std::fscanf(f, "%d %x %llx %x %llx %llx %x %llx", &c.op, &ah, &al, &bh, &bl, &raw, &wh, &wl) != 8 ||
          c.op < 0 || c.op >= extcases::kOpCount) {
        malformed = true;
        break;
      }
      c.a = SoftExtended::FromBits(uint16_t(ah), al);
      c.b = SoftExtended::FromBits(uint16_t(bh), bl);
      c.raw = raw;
      extcases::Result got = extcases::SoftResult(c);
      // The comparison is on bits, so a zero's sign or a NaN's payload counts as a difference.
      ok = got.high == wh && got.low == wl;
      what = extcases::Describe(c);
    } else if (std::strcmp(kind, "text") == 0) {
      char text[128];
      if (std::fscanf(f, "%127s %x %llx", text, &wh, &wl) != 3) {
        malformed = true;
        break;
      }
      SoftExtended got = machine::SoftExtendedFromDecimal(text);
      ok = got.signExponent == wh && got.significand == wl;
      what = text;
    } else if (std::strcmp(kind, "digits") == 0) {
      int count = 0;
      char printed[64];
      // The count must fit digits[19], and the exponent is read from behind the 'e', so both are
      // checked before use.
      if (std::fscanf(f, "%x %llx %d %63s", &ah, &al, &count, printed) != 4 || count < 1 || count > 19 ||
          !std::strchr(printed, 'e')) {
        malformed = true;
        break;
      }
      char digits[19];
      int exponent = machine::SoftExtendedDigits(SoftExtended::FromBits(uint16_t(ah), al), count, digits);
      // The point is skipped to get bare digits: 1.23e+05 with count 3 becomes "123" and exponent
      // 5. With count 1 printf writes no point, so there is nothing more to append.
      std::string want(1, printed[0]);
      if (count > 1) want.append(printed + 2, size_t(count - 1));
      ok = std::string(digits, size_t(count)) == want && exponent == std::atoi(std::strchr(printed, 'e') + 1);
      what = printed;
    } else if (std::strcmp(kind, "column") == 0) {
      int v = 0, column = 0;
      if (std::fscanf(f, "%d %d", &v, &column) != 2 || v < 0 || v >= int(std::size(kViews)) ||
          column < engine::kFirstColumn || column > engine::kLastColumn) {
        malformed = true;
        break;
      }
      int16_t got[engine::kRows];
      engine::ReferenceColumn(Prepare(kViews[v]), column, got);
      ok = true;
      // Every count is read even after a difference, which leaves the stream at the start of the
      // next record.
      for (int r = 0; r < engine::kRows; ++r) {
        int want = 0;
        if (std::fscanf(f, "%d", &want) != 1) malformed = true;
        ok = ok && got[r] == want;
      }
      if (malformed) break;
      what = "view " + std::to_string(v) + " column " + std::to_string(column);
    } else {
      malformed = true;
      break;
    }
    ++checked;
    // Only the first 20 differences are printed, but the increment in the condition counts them
    // all.
    if (!ok && ++failed <= 20) std::printf("differs: %s %s\n", kind, what.c_str());
  }
  std::fclose(f);
  std::printf("%ld cases checked, %ld differ%s\n", checked, failed, malformed ? "; the file is malformed" : "");
  return failed == 0 && checked > 0 && !malformed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) return Check(argv[2]);
#if __LDBL_MANT_DIG__ == 64
  // Where long double has no 64-bit significand, "write" falls through to the usage message and 2.
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2]);
#endif
  std::fprintf(stderr, "usage: extended_vectors write|check FILE\n");
  return 2;
}
