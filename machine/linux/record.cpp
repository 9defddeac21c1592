#include "machine/linux/record.h"

#include <cstdio>

#include "machine/host.h"
#include "machine/linux/script.h"

namespace machine::record {
namespace {

struct Recorder {
  std::FILE* file = nullptr;
  uint64_t last_ms = 0;  // the moment the script has reached
  int x = -1, y = -1;    // the place last written
};
Recorder r;

// Each line goes out at once: a recording cut short by a crash is still a script.
void Line(const std::string& text, uint64_t now_ms) {
  if (!r.file) return;
  // Waits are differences: after a start at 1000, events at 1000 and 1250 give one "wait 250",
  // before the second. A time that is not later adds no wait, which also keeps the unsigned
  // subtraction from wrapping.
  if (now_ms > r.last_ms) {
    std::fprintf(r.file, "wait %llu\n", static_cast<unsigned long long>(now_ms - r.last_ms));
    r.last_ms = now_ms;
  }
  std::fprintf(r.file, "%s\n", text.c_str());
  std::fflush(r.file);
}

}  // namespace

bool Start(const std::string& path, const clock::DateTime& now, uint64_t now_ms) {
  // Made new, as F12's shots are: whatever has the name already, a link even if it
  // leads nowhere, is left alone. No engine holds it open.
  r.file = host::CreateNewText(path);
  if (!r.file) return false;
  std::fprintf(r.file, "# recorded by the window\nclock %04d-%02d-%02d %02d:%02d:%02d\n", now.year, now.month, now.day,
               now.hour, now.minute, now.second);
  std::fflush(r.file);
  r.last_ms = now_ms;
  return true;
}

bool Recording() { return r.file != nullptr; }

void Move(int x, int y, uint64_t now_ms) {
  if (x == r.x && y == r.y) return;
  r.x = x;
  r.y = y;
  Line("move " + std::to_string(x) + " " + std::to_string(y), now_ms);
}

void Button(bool down, uint64_t now_ms) { Line(down ? "press" : "release", now_ms); }

void RightClick(int x, int y, uint64_t now_ms) {
  // The line carries its own place, so a Move to the same pixel afterwards is dropped.
  r.x = x;
  r.y = y;
  Line("rclick " + std::to_string(x) + " " + std::to_string(y), now_ms);
}

void Key(uint8_t ch, uint8_t scan, uint64_t now_ms) {
  std::string name = script::KeyName(ch, scan);
  // The script parser skips lines that begin with #, so an unnamed key leaves a trace without
  // stopping a replay.
  Line(name.empty() ? "# a key the script cannot name: " + std::to_string(ch) : "key " + name, now_ms);
}

void Screenshot(const std::string& name, uint64_t now_ms) { Line("screenshot " + name, now_ms); }

}  // namespace machine::record
