// The headless machine: no window; input comes from a script, time is machine time,
// and the script can take pictures of the screen.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "machine/backends.h"
#include "machine/clock.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/runtime.h"
#include "machine/screen_image.h"

namespace machine::display::headless {
namespace {

// Every input poll moves machine time on by this much, so busy loops make progress.
constexpr uint64_t kPollStep_ms = 1;

struct Script {
  std::vector<std::string> lines;
  size_t next = 0;            // index of the next line to apply
  uint64_t now_ms = 0;        // machine time
  uint64_t holdUntil_ms = 0;  // a wait holds the following lines back until then
  std::string startDirectory; // relative picture names are taken from here
};
Script s;

[[noreturn]] void ScriptError(size_t index, const std::string& why) {
  std::fprintf(stderr, "quorvelixan: script line %zu: %s\n", index + 1, why.c_str());
  runtime::Halt(2);
}

std::string PathFor(const std::string& file) {
  if (!file.empty() && file[0] == '/') return file;
  return s.startDirectory + "/" + file;
}

bool NamedKey(const std::string& name, uint8_t& ch, uint8_t& scan) {
  static const std::map<std::string, std::pair<uint8_t, uint8_t>> kKeys = {
      {"Enter", {13, 0}}, {"Esc", {27, 0}}, {"Backspace", {8, 0}}, {"Tab", {9, 0}}, {"Space", {32, 0}},
      {"F1", {0, keyboard::kF1}}, {"F2", {0, keyboard::kF2}}, {"F3", {0, keyboard::kF3}},
      {"F4", {0, keyboard::kF4}}, {"F5", {0, keyboard::kF5}}, {"F6", {0, keyboard::kF6}},
      {"F7", {0, keyboard::kF7}}, {"F8", {0, keyboard::kF8}}, {"F9", {0, keyboard::kF9}},
      {"F10", {0, keyboard::kF10}}, {"Up", {0, keyboard::kUp}}, {"Down", {0, keyboard::kDown}},
      {"Left", {0, keyboard::kLeft}}, {"Right", {0, keyboard::kRight}}, {"Home", {0, keyboard::kHome}},
      {"End", {0, keyboard::kEnd}}, {"PgUp", {0, keyboard::kPgUp}}, {"PgDn", {0, keyboard::kPgDn}},
      {"Ins", {0, keyboard::kIns}}, {"Del", {0, keyboard::kDel}}};
  auto it = kKeys.find(name);
  if (it != kKeys.end()) {
    ch = it->second.first;
    scan = it->second.second;
    return true;
  }
  if (name.size() == 1 && name[0] > 32 && name[0] < 127) {
    ch = uint8_t(name[0]);
    scan = 0;
    return true;
  }
  return false;
}

bool ReadInts(std::istringstream& in, int& a, int& b) {
  in >> a >> b;
  std::string rest;
  return !in.fail() && !(in >> rest);
}

bool ParseClock(const std::string& text, clock::DateTime& t) {
  int n = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second, &n) != 6 || size_t(n) != text.size())
    return false;
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 && t.hour < 24 &&
         t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

// Applies one line; false when it is a wait, which ends the batch.
bool Apply(size_t index) {
  std::string line = s.lines[index];
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '#') return true;
  line = line.substr(first);
  size_t sp = line.find(' ');
  std::string verb = line.substr(0, sp);
  std::string arg = sp == std::string::npos ? "" : line.substr(sp + 1);
  std::istringstream in(arg);
  int x = 0, y = 0;
  if (verb == "clock") {
    clock::DateTime t;
    if (!ParseClock(arg, t)) ScriptError(index, "clock wants YYYY-MM-DD HH:MM:SS");
    clock::SetMachineClock(t, s.now_ms);
  } else if (verb == "move" || verb == "click" || verb == "rclick") {
    if (!ReadInts(in, x, y)) ScriptError(index, verb + " wants X Y");
    mouse::OnMotion(x, y);
    if (verb != "move") {
      int button = verb == "click" ? 0 : 1;
      mouse::OnButton(button, true);
      mouse::OnButton(button, false);
    }
  } else if (verb == "press" || verb == "release") {
    if (!arg.empty()) ScriptError(index, verb + " takes nothing");
    mouse::OnButton(0, verb == "press");
  } else if (verb == "key") {
    uint8_t ch = 0, scan = 0;
    if (!NamedKey(arg, ch, scan)) ScriptError(index, "unknown key '" + arg + "'");
    keyboard::PushKey(ch, scan);
  } else if (verb == "type") {
    for (unsigned char c : arg) keyboard::PushKey(c);
  } else if (verb == "wait") {
    long ms = -1;
    char* end = nullptr;
    ms = std::strtol(arg.c_str(), &end, 10);
    if (arg.empty() || *end != '\0' || ms < 0) ScriptError(index, "wait wants milliseconds");
    s.holdUntil_ms = s.now_ms + uint64_t(ms);
    return false;
  } else if (verb == "screenshot") {
    if (arg.empty() || !WritePng(PathFor(arg), VisiblePageRgb(), 640, 350))
      ScriptError(index, "cannot write the screenshot '" + arg + "'");
  } else if (verb == "vram") {
    std::vector<uint8_t> v = VisiblePageIndices();
    std::ofstream out(PathFor(arg), std::ios::binary);
    if (arg.empty() || !out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size())))
      ScriptError(index, "cannot write the screen memory '" + arg + "'");
  } else {
    ScriptError(index, "unknown line '" + line + "'");
  }
  return true;
}

}  // namespace

bool Open(const char* scriptPath) {
  std::ifstream in(scriptPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "quorvelixan: cannot read the script %s\n", scriptPath);
    return false;
  }
  std::string line;
  while (std::getline(in, line)) s.lines.push_back(line);
  char buf[4096];
  s.startDirectory = getcwd(buf, sizeof buf) ? buf : ".";
  // Clock lines at the very top set the clock before the program first reads it.
  while (s.next < s.lines.size()) {
    std::string l = s.lines[s.next];
    size_t first = l.find_first_not_of(" \t\r");
    if (first != std::string::npos && l[first] != '#' && l.compare(first, 6, "clock ") != 0) break;
    Apply(s.next++);
  }
  return true;
}

void Poll() {
  s.now_ms += kPollStep_ms;
  if (s.now_ms < s.holdUntil_ms) return;
  if (s.next >= s.lines.size()) {
    // The script is exhausted: the machine ends the program as a closed window does.
    runtime::Halt(0);
  }
  while (s.next < s.lines.size()) {
    if (!Apply(s.next++)) break;
  }
}

// Time jumps over a delay at once, but what the script holds for a moment inside
// the delay happens at that moment: keys reach the buffer, clicks the mouse
// driver's counters, pictures show the screen as it is during the delay.
void Delay(int ms) {
  uint64_t end = s.now_ms + uint64_t(ms);
  while (s.next < s.lines.size() && s.holdUntil_ms > s.now_ms && s.holdUntil_ms <= end) {
    s.now_ms = s.holdUntil_ms;
    while (s.next < s.lines.size()) {
      if (!Apply(s.next++)) break;
    }
  }
  s.now_ms = end;
}

uint64_t Now_ms() { return s.now_ms; }

int WaitForChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

}  // namespace machine::display::headless
