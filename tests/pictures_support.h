#pragma once
// What the picture and colour tests share: picture files written by the test,
// script steps for the commands that ask for a name, the message box, and the
// palette registers as a screenshot shows them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness.h"

namespace qvtest {

constexpr int kWidth = 391;   // the PictureArea, columns 240 to 630
constexpr int kHeight = 291;  // rows 35 to 325
constexpr size_t kPixels = size_t(kWidth) * kHeight;

// The ten header lines as written in a picture file, in file order.
struct Header {
  std::string fileName = "ORIG", typeName = "M-BANDED", date = "1/2/1990";
  std::string xStart = "-1.5", xStop = "0.75", xPivot = "0.3", yStart = "-1.25", yStop = "1.25", yPivot = "-0.6",
              detail = "192";
};
std::string PictureFile(const Header& h, const std::vector<uint8_t>& pixels);

// 113,781 colour indices 0 to 15 from a seed, every value many times over.
std::vector<uint8_t> RandomPixels(unsigned seed);

// Byte-for-byte equality that reports where two files part, not their whole text.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want);

// The PictureArea of a screen, row by row.
std::vector<uint8_t> PictureOf(const Screen& s);

// A main-menu command whose picker answer is typed: the button, the name box, the
// name, Enter, ENTER. `after` is the wait that follows it.
std::string Named(int button, const std::string& name, int after = 300);
// The same with typing abandoned by Esc, so that the picker answers the empty text.
std::string NamedEmpty(int button, int after = 300);

constexpr int kLoad = 2, kSave = 3, kExport = 4, kCycle = 6, kColor = 7;

// The names in a folder, sorted.
std::vector<std::string> Listing(const WorkDir& dir);

// A picture of sixteen stripes, colour i in columns 24i to 24i + 23 (the last
// stripe to the right edge): every palette register shows on the screen.
std::vector<uint8_t> Stripes();

// The 6-bit EGA colour values that a screenshot shows for the sixteen stripes.
std::array<int, 16> StripeColours(const fs::path& png);

}  // namespace qvtest
