/*
 * Turns one line of script text into a verb with its operands, and gives keys their script names
 * for the way back. Parse trims the line, splits it at the first space and hands the rest to the
 * check for that verb, which refuses an operand it cannot read to the end. One key table serves
 * both directions, so a name that KeyName gives is read back by NamedKey as the same character or
 * scan code. Nothing but that table outlives a call.
 */
#include "machine/linux/script.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "machine/keyboard.h"

namespace machine::script {
namespace {

// Built on first use: nothing may allocate before the out-of-memory stop is set.
const std::map<std::string, std::pair<uint8_t, uint8_t>>& Keys() {
  // Each name maps to a character and a scan code, one of which is 0. Space needs its name here:
  // Parse strips trailing blanks, so a literal one would never reach the lookup.
  static const std::map<std::string, std::pair<uint8_t, uint8_t>> kKeys = {{"Enter", {13, 0}},
                                                                           {"Esc", {27, 0}},
                                                                           {"Backspace", {8, 0}},
                                                                           {"Tab", {9, 0}},
                                                                           {"Space", {32, 0}},
                                                                           {"F1", {0, keyboard::kF1}},
                                                                           {"F2", {0, keyboard::kF2}},
                                                                           {"F3", {0, keyboard::kF3}},
                                                                           {"F4", {0, keyboard::kF4}},
                                                                           {"F5", {0, keyboard::kF5}},
                                                                           {"F6", {0, keyboard::kF6}},
                                                                           {"F7", {0, keyboard::kF7}},
                                                                           {"F8", {0, keyboard::kF8}},
                                                                           {"F9", {0, keyboard::kF9}},
                                                                           {"F10", {0, keyboard::kF10}},
                                                                           {"Up", {0, keyboard::kUp}},
                                                                           {"Down", {0, keyboard::kDown}},
                                                                           {"Left", {0, keyboard::kLeft}},
                                                                           {"Right", {0, keyboard::kRight}},
                                                                           {"Home", {0, keyboard::kHome}},
                                                                           {"End", {0, keyboard::kEnd}},
                                                                           {"PgUp", {0, keyboard::kPgUp}},
                                                                           {"PgDn", {0, keyboard::kPgDn}},
                                                                           {"Ins", {0, keyboard::kIns}},
                                                                           {"Del", {0, keyboard::kDel}}};
  return kKeys;
}

// Table names are tried first and match by exact case; after them a single printable character
// stands for itself, so "a" gives 97 and scan code 0. On failure both outputs keep their values.
bool NamedKey(const std::string& name, uint8_t& ch, uint8_t& scan) {
  auto it = Keys().find(name);
  if (it != Keys().end()) {
    ch = it->second.first;
    scan = it->second.second;
    return true;
  }
  // Bytes from 128 up fail this test whether char is signed or not.
  if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
    ch = uint8_t(name[0]);
    scan = 0;
    return true;
  }
  return false;
}

// Accepts two whole numbers parted by blanks and nothing more: "10 20" passes, "10" and "10 20x"
// do not.
bool TwoInts(const std::string& arg, int& a, int& b) {
  std::istringstream in(arg);
  long la = 0, lb = 0;
  in >> la >> lb;
  std::string rest;
  if (in.fail() || (in >> rest)) return false;
  // Checked while still long, so that the narrowing to int below cannot lose anything.
  if (la < -100000 || la > 100000 || lb < -100000 || lb > 100000) return false;
  a = int(la);
  b = int(lb);
  return true;
}

bool ClockTime(const std::string& text, clock::DateTime& t) {
  int n = 0;
  // %n stores how many characters were read and is not counted in the result, hence 6. With
  // "1991-05-04 12:30:00x" it stores 19 against a size of 20, and the line is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                  &n) != 6 ||
      size_t(n) != text.size())
    return false;
  // %d also takes a sign, so the lower bounds matter as much as the upper ones.
  return t.year >= 1 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 && t.hour < 24 &&
         t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

}  // namespace

std::string KeyName(uint8_t ch, uint8_t scan) {
  for (const auto& [name, key] : Keys()) {
    // With a character the scan code is ignored: (13, 28) compares 0 with 0 and gives Enter.
    // Without one the scan code has to match.
    if (key.first == ch && key.second == (ch ? 0 : scan)) return name;
  }
  if (ch > 32 && ch < 127) return std::string(1, char(ch));
  return "";
}

// The result is reset first, so a caller may reuse one Line. After a false return it may be partly
// filled, verb included, and only `why` is meaningful.
bool Parse(std::string_view text, Line& line, std::string& why) {
  line = Line{};
  std::string s(text);
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos || s[first] == '#') return true;
  s = s.substr(first);
  // Only a space ends the verb; a tab there becomes part of it and the line is unknown. Further
  // spaces stay in the operand, so "type  ab" types a space first, while "key  a" is refused.
  size_t sp = s.find(' ');
  std::string verb = s.substr(0, sp);
  std::string arg = sp == std::string::npos ? "" : s.substr(sp + 1);
  if (verb == "clock") {
    line.verb = Verb::kClock;
    if (!ClockTime(arg, line.time)) return why = "clock wants YYYY-MM-DD HH:MM:SS", false;
  } else if (verb == "move" || verb == "click" || verb == "rclick") {
    line.verb = verb == "move" ? Verb::kMove : verb == "click" ? Verb::kClick : Verb::kRightClick;
    if (!TwoInts(arg, line.x, line.y)) return why = verb + " wants X Y", false;
  } else if (verb == "press" || verb == "release") {
    line.verb = verb == "press" ? Verb::kPress : Verb::kRelease;
    if (!arg.empty()) return why = verb + " takes nothing", false;
  } else if (verb == "key") {
    line.verb = Verb::kKey;
    if (!NamedKey(arg, line.ch, line.scan)) return why = "unknown key '" + arg + "'", false;
  } else if (verb == "type") {
    line.verb = Verb::kType;
    line.text = arg;
  } else if (verb == "wait") {
    line.verb = Verb::kWait;
    char* end = nullptr;
    line.ms = std::strtoll(arg.c_str(), &end, 10);
    // A number too large for strtoll comes back as the largest long long, which the upper limit
    // then refuses; "12ms" fails because `end` stops at the m.
    if (arg.empty() || *end != '\0' || line.ms < 0 || line.ms > 1000LL * 1000 * 1000 * 10)
      return why = "wait wants milliseconds", false;
  } else if (verb == "screenshot" || verb == "vram") {
    line.verb = verb == "screenshot" ? Verb::kScreenshot : Verb::kVram;
    line.text = arg;
    if (arg.empty()) return why = verb + " wants a file", false;
  } else {
    return why = "unknown line '" + s + "'", false;
  }
  return true;
}

}  // namespace machine::script
