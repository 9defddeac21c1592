#pragma once
// Reading the view that the shell hands over in "Fractal.dat".
#include <string>

#include "common/handover.h"

#include "engine/picture.h"

namespace engine {

using handover::kParameterFileName;

struct ReadOutcome {
  bool ok = false;
  std::string error;  // when not ok: the failed operation and the file, for standard error
};

// Reads one value from each of lines 1 to 5 (Mandelbrot) or 1 to 7 (Julia): on each
// line leading blanks are skipped, the number that starts there is taken and the
// rest of the line is ignored. A real is rounded to the nearest single straight
// from its decimal text; the detail must fit 16 bits. Called once at the start of
// the engine, before anything is drawn.
ReadOutcome ReadParameterFile(SetKind set, Parameters& p);

// The number grammar of one line, for the reader and its tests. A real: optional
// sign, digits with an optional point (at least one digit), optionally E or e with
// an optionally signed integer. The detail: optional sign and digits, in range.
// Both take the number at the start of text (after blanks) and ignore what follows.
bool ParseRealLine(const std::string& text, float& value);
bool ParseDetailLine(const std::string& text, int16_t& value);

}  // namespace engine
