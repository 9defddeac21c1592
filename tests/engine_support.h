#pragma once
// Helpers shared by the engine tests: parameter files as the shell writes them,
// and the escape count of one pixel worked out here independently, with the
// rule's arithmetic written out step by step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/extended_float.h"

namespace enginetest {

// The extended format of the rule (long double is wider than it in some builds).
using machine::ExtendedReal;

// A real in the shell's exponent form of width 23: sign or blank, 15 digits, "E",
// signed four-digit exponent, e.g. "-5.00000000000000E+0000".
inline std::string ShellReal(double v) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.14E", std::fabs(v));  // d.ddddddddddddddE+xx
  std::string text(digits);
  size_t e = text.find('E');
  int exponent = std::atoi(text.c_str() + e + 1);
  char out[64];
  std::snprintf(out, sizeof out, "%c%sE%c%04d", std::signbit(v) && v != 0 ? '-' : ' ', text.substr(0, e).c_str(),
                exponent < 0 ? '-' : '+', std::abs(exponent));
  return out;
}

struct View {
  double xStart = 0, xStop = 0, yStart = 0, yStop = 0;
  int detail = 48;
  double xPivot = 0, yPivot = 0;
};

// The seven lines of "Fractal.dat" as the shell writes them, each ending in CR LF.
inline std::string ParameterText(const View& v, int lines = 7) {
  std::vector<std::string> all = {ShellReal(v.xStart), ShellReal(v.xStop),       ShellReal(v.yStart),
                                  ShellReal(v.yStop),  std::to_string(v.detail), ShellReal(v.xPivot),
                                  ShellReal(v.yPivot)};
  std::string text;
  for (int i = 0; i < lines; ++i) text += all[size_t(i)] + "\r\n";
  return text;
}

// The x of a column and the y of a row, by the rule: the step (edge - start) / 390
// (or 290) rounded once to float, then start + offset * step rounded once.
inline float ExpectedColumnX(float xStart, float xStop, int column) {
  ExtendedReal dx = ExtendedReal(xStop) - ExtendedReal(xStart);
  float step = float(dx / ExtendedReal(390.0f));
  return float(ExtendedReal(xStart) + ExtendedReal(column - 240) * ExtendedReal(step));
}
inline float ExpectedRowY(float yStart, float yStop, int row) {
  ExtendedReal dy = ExtendedReal(yStop) - ExtendedReal(yStart);
  float step = float(dy / ExtendedReal(290.0f));
  return float(ExtendedReal(yStart) + ExtendedReal(row - 35) * ExtendedReal(step));
}

// One pass of the rule's loop from z = (zx, zy) of the pixel (x, y): the squares, the
// test, and when it passes (true) the update. Every assignment rounds to float once
// from a right-hand side in the extended format.
inline bool ExpectedStep(bool julia, float x, float y, float xPivot, float yPivot, float& zx, float& zy) {
  float x2 = float(ExtendedReal(zx) * ExtendedReal(zx));
  float y2 = float(ExtendedReal(zy) * ExtendedReal(zy));
  ExtendedReal s = ExtendedReal(x2) + ExtendedReal(y2);
  if (julia ? !(s < ExtendedReal(4.0f)) : !(s <= ExtendedReal(4.0f))) return false;
  if (julia) {
    float newZy = float(ExtendedReal(zx) * ExtendedReal(zy) * ExtendedReal(2.0f) + ExtendedReal(yPivot));
    float newZx = float(ExtendedReal(x2) - ExtendedReal(y2) + ExtendedReal(xPivot));
    zx = newZx;
    zy = newZy;
  } else {
    float t = float(ExtendedReal(zx) * ExtendedReal(zy));
    zx = float(ExtendedReal(x2) - ExtendedReal(y2) + ExtendedReal(x));
    zy = float(ExtendedReal(t) + ExtendedReal(t) + ExtendedReal(y));
  }
  return true;
}

// The escape count of the pixel (x, y): the number of the test that failed, or the
// capped detail when every test passed.
inline int ExpectedCount(bool julia, float x, float y, float xPivot, float yPivot, int detail) {
  const int d = std::min(detail, 770);
  const int limit = d - 1;
  float zx = julia ? x : 0.0f, zy = julia ? y : 0.0f;
  int n = 1;
  while (n <= limit && ExpectedStep(julia, x, y, xPivot, yPivot, zx, zy)) ++n;
  return n;
}

// A float c > 1/4 on the real axis whose Mandelbrot count (or the Julia count of the
// start value 0 with the constant c) is exactly `count` at this detail; 0 when the
// search finds none. Past 1/4 the orbit of 0 escapes, the later the closer c is to
// 1/4, so a bisection over the floats finds where the count steps past `count`.
inline float RealWithCount(bool julia, int count, int detail) {
  auto countAt = [&](float c) {
    return julia ? ExpectedCount(true, 0.0f, 0.0f, c, 0.0f, detail) : ExpectedCount(false, c, 0.0f, 0, 0, detail);
  };
  float lo = 0.25f, hi = 3.0f;  // countAt(lo) >= count > countAt(hi) for every count searched
  while (std::nextafter(lo, hi) != hi) {
    float mid = float((double(lo) + double(hi)) / 2);
    if (mid == lo || mid == hi) mid = std::nextafter(lo, hi);
    (countAt(mid) >= count ? lo : hi) = mid;
  }
  // lo is the last float whose count is still at least `count`; scan a little
  // below it in case the count jumped there.
  float c = lo;
  for (int i = 0; i < 1000; ++i, c = std::nextafter(c, 0.0f))
    if (countAt(c) == count) return c;
  return 0;
}

}  // namespace enginetest
