#pragma once
// The shell's one global record: the parameters of the current picture. Every
// command reads and changes it in place.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/handover.h"
#include "machine/extended_float.h"
#include "machine/graph.h"

namespace shell {

// The shell's reals: 64-bit doubles, computed in extended precision (the x87
// format, machine/extended_float.h) where the rules say so and rounded when stored.
using Real = double;
using machine::ExtendedReal;

// Texts are at most 255 characters, like the length-prefixed strings they stand for.
constexpr size_t kMaxText = 255;
inline std::string ShortText(std::string_view s) { return std::string(s.substr(0, kMaxText)); }

// A size and 16 signed EGA colour values, as the graphics library takes them.
using PaletteRecord = machine::graph::PaletteType;

struct ShellStateRecord {
  std::string FileName = "NONE";      // picture file in use, without ".FRC"; "NEW" after TYPE
  std::string TypeName = "NONE";      // engine program, without ".EXE"; "NONE" until chosen
  std::string ColorName = "DEFAULT";  // palette file last applied, without ".PAL"
  std::string DateText;               // date of the picture, as SetDateText writes it
  int16_t Detail = 48;                // iteration limit handed to the engines
  Real XStart = -5.0;                 // x at the left column of the PictureArea
  Real XStop = 5.0;                   // x at the right column
  Real YStart = -5.0;                 // y at the top row
  Real YStop = 5.0;                   // y at the bottom row
  Real XPivot = 0.0;                  // the pivot point: the Julia constant
  Real YPivot = 0.0;
  PaletteRecord Palette;  // the palette in force on the screen
};

extern ShellStateRecord ShellState;

// The PictureArea: the pixels the engines draw and the picture files hold.
using handover::kPictureBottom;
using handover::kPictureHeight;
using handover::kPictureLeft;
using handover::kPictureRight;
using handover::kPictureTop;
using handover::kPictureWidth;

}  // namespace shell
