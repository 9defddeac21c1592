#pragma once
// The headless machine's script lines, parsed. Parsing has no effects, so that a
// malformed line is refused before anything happens.
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/clock.h"

namespace machine::script {

enum class Verb {
  kNothing,
  kClock,
  kMove,
  kPress,
  kRelease,
  kClick,
  kRightClick,
  kKey,
  kType,
  kWait,
  kScreenshot,
  kVram
};

struct Line {
  Verb verb = Verb::kNothing;  // kNothing: an empty line or a comment
  int x = 0, y = 0;            // move, click, rclick
  uint8_t ch = 0, scan = 0;    // key: a character, or 0 and a scan code
  std::string text;            // type: the characters; screenshot, vram: the file
  long long ms = 0;            // wait
  clock::DateTime time;        // clock
};

// False, with the reason, when the line is not one of the script's forms.
bool Parse(std::string_view text, Line& line, std::string& why);

// The name that a "key" line gives the key (a character, or 0 and a scan code);
// empty for a key the script cannot name (a control code other than Enter, Esc,
// Backspace and Tab). Called by the window's recorder.
std::string KeyName(uint8_t ch, uint8_t scan);

}  // namespace machine::script
