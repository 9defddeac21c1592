#pragma once
// Number text: the two written forms of the shell's reals and the one grammar by
// which numbers are read back, from a typed text or from a text file.
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/dos.h"
#include "shell/state.h"

namespace shell {

// Decimals < 0: the exponent form with Width - 8 significant digits (2 to 18), so
// width 23 gives exactly 23 characters. Decimals >= 0: the fixed form with that
// many decimals (the exponent form with 18 digits from 1e36 on). Blanks in front
// up to Width.
std::string FormatReal(Real value, int width, int decimals);

// The label, a blank unless the value is negative, then 8 decimals:
// the InfoPanel's and the description file's form.
std::string ValueLine(std::string_view label, Real value);

// The grammar. The error position is 0 for a valid number, else where it broke
// (1-based; one past the end when the text stopped too soon). On error the value is 0.
// A real is given in extended precision, as the grammar computes it: its caller
// rounds it to the shell's real when it stores it.
struct ParsedReal {
  ExtendedReal value = 0;
  int errorPos = 0;
};
struct ParsedInteger {
  int32_t value = 0;
  int errorPos = 0;
};
ParsedReal ParseReal(std::string_view text);
ParsedInteger ParseInteger(std::string_view text);

// What a caller keeps of a 32-bit number when it stores fewer bits: the low 16
// bits for a 16-bit field (70000 is 4464, 32768 is -32768), the low byte for a byte.
inline int16_t LowWord(int32_t value) { return int16_t(uint16_t(uint32_t(value) & 0xFFFFu)); }
inline int8_t LowByte(int32_t value) { return int8_t(uint8_t(uint32_t(value) & 0xFFu)); }

// One number from a text file: white space (codes up to 32) skipped, across lines,
// up to the end of the file or a code 26; then the token up to the next white
// space, which stays unread. An empty token is 0. A malformed token is 0 and
// sets the file's I/O error 106 (dos::kInvalidNumericFormat); so does a real beyond
// the range of the shell's real, which cannot be stored.
Real ReadReal(machine::dos::TextFile& file);
int32_t ReadInteger(machine::dos::TextFile& file);

// Skips the rest of the line, its line end included (CR LF, CR or LF).
void SkipLine(machine::dos::TextFile& file);

// The end-of-file mark of text files: reading stops before it.
constexpr int kEndOfFileMark = 26;

// Whether a text can be one line of a text file: a line end (CR or LF) or the
// end-of-file mark inside it would end the line, or the file, when it is read.
inline bool FitsOnOneLine(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\x1a", 3)) == std::string_view::npos;
}

// SkipLine for files that hold one value a line, unless the end-of-file mark comes
// next: it stays unread, so that nothing behind it is taken for the next line.
void SkipLineBeforeEndMark(machine::dos::TextFile& file);

// A typed coordinate: the number, 0 when it is none, clamped to -5 .. 5.
Real ParseViewValue(std::string_view text);

// The one-line numeric field at cells Column + 1 to Column + 12 of Row, in the
// caller's text colour. Text is what was typed, the sign slot first, or "CANCEL"
// after Esc.
void NumberEntry(int column, int row, std::string& text);

}  // namespace shell
