// The headless machine: no window; input comes from a script, time is machine time,
// and the script can take pictures of the screen.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "machine/keyboard.h"
#include "machine/linux/backends.h"
#include "machine/linux/inside_folder.h"
#include "machine/linux/screen_image.h"
#include "machine/linux/script.h"
#include "machine/linux/signals.h"
#include "machine/mouse.h"
#include "machine/png.h"
#include "machine/runtime.h"

namespace machine::display::headless {
namespace {

// Every input poll moves machine time on by this much, so busy loops make progress.
constexpr uint64_t kPollStep_ms = 1;
// The longest an engine may run in real time (QUORVELIXAN_RUN_LIMIT, seconds,
// changes it), and how long it is given to end on Esc before it is ended.
constexpr int kRunLimit_s = 300;
constexpr int kEscGrace_ms = 1000;

struct Script {
  std::vector<std::string> lines;
  size_t next = 0;               // index of the next line to apply
  uint64_t now_ms = 0;           // machine time
  uint64_t holdUntil_ms = 0;     // a wait holds the following lines back until then
  inside_folder::Folder folder;  // the folder started in: pictures go only in there
};
Script s;

[[noreturn]] void ScriptError(size_t index, const std::string& why) {
  std::fprintf(stderr, "quorvelixan: script line %zu: %s\n", index + 1, why.c_str());
  runtime::Halt(2);
}

// A picture the script asks for, written only inside the working folder. A name
// that cannot be written as given is refused and the run goes on; a write that
// fails (a full disk) ends it.
void WritePicture(size_t index, const script::Line& line, const std::vector<uint8_t>& bytes, const char* what) {
  const std::string verb = line.verb == script::Verb::kScreenshot ? "screenshot" : "vram";
  if (bytes.empty()) ScriptError(index, std::string("cannot make ") + what);
  std::string why;
  switch (inside_folder::Write(s.folder, line.text, bytes, why)) {
    case inside_folder::Outcome::kWritten: break;
    case inside_folder::Outcome::kRefused:
      std::fprintf(stderr, "quorvelixan: script line %zu: %s '%s' refused, nothing written: %s\n", index + 1,
                   verb.c_str(), line.text.c_str(), why.c_str());
      break;
    case inside_folder::Outcome::kFailed:
      ScriptError(index, std::string("cannot write ") + what + " '" + line.text + "': " + why);
  }
}

// Applies one line; false when it is a wait, which ends the batch.
bool Apply(size_t index) {
  script::Line line;
  std::string why;
  if (!script::Parse(s.lines[index], line, why)) ScriptError(index, why);
  switch (line.verb) {
    case script::Verb::kNothing: break;
    case script::Verb::kClock: clock::SetMachineClock(line.time, s.now_ms); break;
    case script::Verb::kMove: mouse::OnMotion(line.x, line.y); break;
    case script::Verb::kClick:
    case script::Verb::kRightClick: {
      int button = line.verb == script::Verb::kClick ? 0 : 1;
      mouse::OnMotion(line.x, line.y);
      mouse::OnButton(button, true);
      mouse::OnButton(button, false);
      break;
    }
    case script::Verb::kPress: mouse::OnButton(0, true); break;
    case script::Verb::kRelease: mouse::OnButton(0, false); break;
    case script::Verb::kKey: keyboard::PushKey(line.ch, line.scan); break;
    case script::Verb::kType:
      for (unsigned char c : line.text) keyboard::PushKey(c);
      break;
    case script::Verb::kWait: s.holdUntil_ms = s.now_ms + uint64_t(line.ms); return false;
    case script::Verb::kScreenshot:
      WritePicture(index, line, png::EncodeRgb(VisiblePageRgb(), 640, 350), "the screenshot");
      break;
    case script::Verb::kVram: WritePicture(index, line, VisiblePageIndices(), "the screen memory"); break;
  }
  return true;
}

bool IsClockLine(size_t index) {
  script::Line line;
  std::string why;
  return script::Parse(s.lines[index], line, why) &&
         (line.verb == script::Verb::kClock || line.verb == script::Verb::kNothing);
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
  if (!inside_folder::OpenCurrent(s.folder)) {
    std::fprintf(stderr, "quorvelixan: cannot open the working folder\n");
    return false;
  }
  // Clock lines at the very top set the clock before the program first reads it.
  while (s.next < s.lines.size() && IsClockLine(s.next)) Apply(s.next++);
  return true;
}

void Poll() {
  // Asked to end by a signal: the program ends as a closed window ends it.
  if (signals::QuitSignalled()) runtime::Halt(0);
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

namespace {

int RunLimit_ms() {
  const char* text = std::getenv("QUORVELIXAN_RUN_LIMIT");
  char* end = nullptr;
  long seconds = text && *text ? std::strtol(text, &end, 10) : kRunLimit_s;
  if (end && (*end != '\0' || seconds < 0 || seconds > 86400)) seconds = kRunLimit_s;
  return int(seconds * 1000);
}

// Nothing more to apply and no wait still holding: what the engine may wait for
// (an Esc) will never come.
bool ScriptRanOut() { return s.next >= s.lines.size() && s.holdUntil_ms <= s.now_ms; }

}  // namespace

int WaitForChild(pid_t child) {
  const bool ranOut = ScriptRanOut();
  const int limit_ms = RunLimit_ms();
  // The engine may finish its picture after the script's last line, but no run
  // waits for ever.
  int status = signals::WaitForChildOrQuit(child, limit_ms);
  if (status == -2) {
    std::fprintf(stderr, "quorvelixan: the engine ran past the limit of %d s%s; it is stopped as Esc stops it\n",
                 limit_ms / 1000, ranOut ? " after the script's end" : "");
    keyboard::PushKey(27);
    status = signals::WaitForChildOrQuit(child, kEscGrace_ms);
    if (status == -2) {
      std::fprintf(stderr, "quorvelixan: the engine did not end on Esc; it is ended\n");
      signals::StopChild(child);
      status = signals::kForcedEndStatus;
    }
  }
  // A signal came while the child ran: it has been stopped, and the program ends.
  if (status < 0) runtime::Halt(0);
  return status;
}

}  // namespace machine::display::headless
