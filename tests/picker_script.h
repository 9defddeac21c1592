#pragma once
// Script pieces shared by the SIZE, DETAIL and submenu tests, and the view read
// back from the parameter file that MAKE writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace pickertest {

namespace fs = std::filesystem;

inline std::string Wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }
inline std::string Move(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y) + "\n"; }
inline std::string MoveToEnter() { return qvtest::MoveTo(qvtest::points::kENTER); }
using qvtest::Click;

constexpr int kSize = 8, kDetail = 9, kType = 5, kMake = 10;

// A main button, then time for its animation and for the picker to open.
inline std::string Command(int button) { return qvtest::ClickButton(button) + Wait(200); }

// The SIZE entries as the picker lists them.
enum ToolRow { kKeyboardRow = 0, kPivotRow = 1, kQueryRow = 2, kZoomInRow = 3, kZoomOutRow = 4 };

// A picker row clicked, then time before the next click.
inline std::string Row(int k) { return qvtest::PickerRow(k) + Wait(50); }

// ENTER clicked the way a hand does it: the press closes the picker, and the
// release comes after the picker has gone, when a tool may already be reading.
inline std::string EnterLetGo() { return MoveToEnter() + "press\n" + Wait(20) + "release\n" + Wait(50); }

// ENTER pressed and held: the release is the script's to give later.
inline std::string EnterHeld() { return MoveToEnter() + "press\n" + Wait(50); }

// With ENTER held, the pointer taken to (x, y) and the button let go there.
inline std::string LetGoAt(int x, int y) { return Move(x, y) + Wait(50) + "release\n" + Wait(50); }

// A ZOOM-IN whose first corner is where ENTER's button is let go and whose second
// corner is clicked.
inline std::string ZoomIn(int x1, int y1, int x2, int y2) {
  return Command(kSize) + Row(kZoomInRow) + EnterHeld() + LetGoAt(x1, y1) + Move(x2, y2) + Wait(50) + Click(x2, y2) +
         Wait(200);
}

inline std::string Pivot(int x, int y) {
  return Command(kSize) + Row(kPivotRow) + EnterHeld() + LetGoAt(x, y) + Wait(200);
}

// A name typed into the picker's name box, then ENTER. No wait follows, so that a
// picture of what ENTER brings about can be taken at a chosen time.
inline std::string TypedAnswer(const std::string& name, const std::string& enter = qvtest::PickerEnter()) {
  return qvtest::PickerNameBox() + Wait(20) + "type " + name + "\nkey Enter\n" + Wait(50) + enter;
}

// A picture taken while a message box that the last line brought about is shown:
// the box waits 2000 ms and the picture falls due within that time.
inline std::string PictureDuringBox(const std::string& file) { return Wait(700) + "vram " + file + "\n" + Wait(3000); }

// MAKE needs a type: a stand-in engine program that ends at once, so that MAKE
// writes the parameter file and the test reads the view from it.
inline void AddStandInEngine(const qvtest::WorkDir& dir) {
  dir.Write("M-BANDED.EXE", "#!/bin/sh\nexit 0\n");
  fs::permissions(dir / "M-BANDED.EXE", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}
inline std::string ChooseType() { return Command(kType) + Row(0) + qvtest::PickerEnter() + Wait(200); }
inline std::string Make() { return Command(kMake) + Wait(300); }

struct View {
  long double xStart, xStop, yStart, yStop, xPivot, yPivot;
};

// The six reals and the detail of "Fractal.dat", in the file's order.
struct Parameters {
  bool ok = false;
  View view{};
  long detail = 0;
};
inline Parameters ReadParameters(const qvtest::WorkDir& dir) {
  Parameters p;
  std::istringstream in(dir.Read("Fractal.dat"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() != 7) return p;
  auto real = [&](int i) { return std::strtold(lines[size_t(i)].c_str(), nullptr); };
  p.view = {real(0), real(1), real(2), real(3), real(5), real(6)};
  p.detail = std::strtol(lines[4].c_str(), nullptr, 10);
  p.ok = true;
  return p;
}

// The file holds 15 significant digits; the expected values are worked to 16.
inline void ExpectView(const View& got, const View& want) {
  constexpr long double kTolerance = 2e-14L;
  EXPECT_NEAR(got.xStart, want.xStart, kTolerance) << "XStart";
  EXPECT_NEAR(got.xStop, want.xStop, kTolerance) << "XStop";
  EXPECT_NEAR(got.yStart, want.yStart, kTolerance) << "YStart";
  EXPECT_NEAR(got.yStop, want.yStop, kTolerance) << "YStop";
  EXPECT_NEAR(got.xPivot, want.xPivot, kTolerance) << "XPivot";
  EXPECT_NEAR(got.yPivot, want.yPivot, kTolerance) << "YPivot";
}

// The .QVX entries of the folder, as the directory spells them.
inline std::vector<std::string> QvxFiles(const qvtest::WorkDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    std::string n = e.path().filename().string();
    if (n.size() > 4) {
      std::string ext = n.substr(n.size() - 4);
      for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (ext == ".QVX") names.push_back(n);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pickertest
