/*
 * Builds picture files, pixel patterns and picker scripts for the tests to feed the shell, and
 * reads the results back from screens, folders and PNG screenshots. Pixels are one byte each, row
 * by row, kPixels in all, so what RandomPixels or Stripes returns can go into PictureFile and be
 * compared with PictureOf once it is shown. StripeColours gives meaningful values only for a
 * screenshot taken while Stripes is on the screen.
 */
#include "tests/pictures_support.h"

#include "tests/png_read.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace qvtest {

std::string PictureFile(const Header& h, const std::vector<uint8_t>& pixels) {
  std::string s;
  for (const std::string* line :
       {&h.fileName, &h.typeName, &h.date, &h.xStart, &h.xStop, &h.xPivot, &h.yStart, &h.yStop, &h.yPivot, &h.detail})
    s += *line + "\r\n";
  return s + std::string(pixels.begin(), pixels.end());
}

std::vector<uint8_t> RandomPixels(unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> p(kPixels);
  // mt19937 yields the same sequence with every standard library, which a distribution need not,
  // so the plain remainder keeps a seed's picture the same on each platform.
  for (uint8_t& v : p) v = uint8_t(gen() % 16);
  return p;
}

::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  auto around = [at](const std::string& s) {
    std::string r;
    // Up to eight bytes before the difference and eight from it on: at = 20 shows 12 to 27, at = 3
    // shows 0 to 10. Without the test, at - 8 would wrap round in size_t.
    for (size_t i = at >= 8 ? at - 8 : 0; i < std::min(s.size(), at + 8); ++i) r += std::to_string(uint8_t(s[i])) + " ";
    return r;
  };
  return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at "
                                       << at << ": got " << around(got) << "/ want " << around(want);
}

std::vector<uint8_t> PictureOf(const Screen& s) {
  std::vector<uint8_t> p;
  p.reserve(kPixels);
  for (int y = 35; y <= 325; ++y)
    for (int x = 240; x <= 630; ++x) p.push_back(uint8_t(s.At(x, y)));
  return p;
}

std::string Named(int button, const std::string& name, int after) {
  return ClickButton(button) + "wait 100\n" + PickerNameBox() + "wait 20\ntype " + name + "\nkey Enter\nwait 20\n" +
         PickerEnter() + "wait " + std::to_string(after) + "\n";
}

std::string NamedEmpty(int button, int after) {
  return ClickButton(button) + "wait 100\n" + PickerNameBox() + "wait 20\nkey Esc\nwait 20\n" + PickerEnter() +
         "wait " + std::to_string(after) + "\n";
}

std::vector<std::string> Listing(const WorkDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
  // The iterator's order is unspecified, so lists could not be compared without this.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> Stripes() {
  std::vector<uint8_t> p(kPixels);
  for (int r = 0; r < kHeight; ++r)
    for (int c = 0; c < kWidth; ++c) p[size_t(r) * kWidth + size_t(c)] = uint8_t(std::min(c / 24, 15));
  return p;
}

std::array<int, 16> StripeColours(const fs::path& png) {
  int width = 0, height = 0;
  const std::vector<uint8_t> rgb = ReadPngRgb(png.string(), width, height);
  if (rgb.empty() || height <= 300 || width < 640) throw std::runtime_error("cannot read " + png.string());
  std::array<int, 16> values{};
  for (int i = 0; i < 16; ++i) {
    // Row 300 lies below the message box; the middle of stripe i.
    size_t at = (size_t(300) * size_t(width) + size_t(240 + 24 * i + 12)) * 3;
    int value = 0;
    // A channel shows (2 x primary + secondary) x 85: red bits 2 and 5, green 1 and
    // 4, blue 0 and 3.
    const int primary[3] = {2, 1, 0};
    for (int ch = 0; ch < 3; ++ch) {
      // For example red 170, green 85, blue 0 are levels 2, 1, 0: red's primary sets bit 2,
      // green's secondary sets bit 4, and the value is 20.
      int level = rgb[at + size_t(ch)] / 85;
      value |= ((level >> 1) & 1) << primary[ch];
      value |= (level & 1) << (primary[ch] + 3);
    }
    values[size_t(i)] = value;
  }
  return values;
}

}  // namespace qvtest
