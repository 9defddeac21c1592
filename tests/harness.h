#pragma once
// Drives the real programs end to end: a fresh working folder, a script for the
// headless machine, and the screen and files read back afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/screen_points.h"

namespace qvtest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary directory, removed at the end.
struct WorkDir {
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  fs::path path;
  fs::path operator/(const std::string& name) const { return path / name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Copies the four engine programs (or the named ones) from the build's bin folder.
  void CopyEngines(const std::vector<std::string>& names = {"J-BANDED", "M-BANDED", "J-CYCLIC", "M-CYCLIC"}) const;
};

struct RunResult {
  int exitCode = -1;      // the program's exit code, or 128 + signal
  std::string output;     // what it wrote on standard output and standard error
  bool timedOut = false;  // it was still running at the deadline and was killed
  double seconds = 0;     // from its start to its end
};

// A program started and not yet waited for; its output goes to a file of its own
// in the folder it runs in.
struct Started {
  int pid = -1;
  void* process = nullptr;  // Windows: the process's handle, which Finish closes
  fs::path outputFile;
  fs::path scriptFile;  // a shell's script, removed at the end
  double startSeconds = 0;
};

// Runs bin/shell headless in the folder with the script; extra environment
// variables as given (for example QUORVELIXAN_FAULTS).
RunResult RunShell(const WorkDir& dir, const std::string& script, const std::map<std::string, std::string>& env = {});

// Runs any program with arguments in the folder; the environment as given on top
// of the test's own.
// inChild, when given, runs in the child just before the program starts (to narrow
// its processors or limits, say).
RunResult RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                     const std::map<std::string, std::string>& env = {}, const std::function<void()>& inChild = {});

// The same in two steps, for programs that run side by side or are sent signals.
// Finish waits for the end (killing the program after timeout_ms, when given).
Started StartProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                     const std::map<std::string, std::string>& env = {}, const std::function<void()>& inChild = {});
Started StartShell(const WorkDir& dir, const std::string& script, const std::map<std::string, std::string>& env = {});
RunResult Finish(Started& started, int timeout_ms = 0);

// The test program's own process number.
int ThisProcessNumber();
// What the ended program wrote, into r.output; its output and script files removed.
void TakeOutput(Started& started, RunResult& r);

// The screen memory a script's "vram FILE" line wrote: 640 x 350 colour indices.
struct Screen {
  std::vector<uint8_t> pixels;
  int At(int x, int y) const { return pixels.at(size_t(y) * 640 + size_t(x)); }
  bool Loaded() const { return pixels.size() == 640u * 350u; }
};
Screen ReadScreen(const fs::path& file);

// The text that console cells show: each 8 x 14 cell matched against the glyphs of
// the character font (glyph pixels non-zero, the rest 0); '?' where no glyph fits.
// `color` is set to the colour of the last glyph's pixels when given.
std::string CellText(const Screen& s, int column, int row, int length, int* color = nullptr);

// The ten rows of the open picker's list box (cells 38, rows 10 to 19), blanks cut off.
std::vector<std::string> PickerRows(const Screen& s);

// The message box's two lines, 24 cells from column 33 of rows 12 (the title) and 13
// (the text), blanks cut off; `color` as CellText gives it.
std::string MessageTitle(const Screen& s, int* color = nullptr);
std::string MessageLine(const Screen& s);

// The first `length` cells of an InfoPanel row (13 "File" to 23 "Y pivot"), from
// its text column 3; `color` as CellText gives it.
std::string PanelText(const Screen& s, int row, size_t length, int* color = nullptr);

// The usual end-to-end step: runs the shell with the script and reads back the
// screens its "vram NAME" lines wrote into the given places. Fails, saying why,
// when the shell did not end with exit code 0 or a screen was not written.
::testing::AssertionResult RunForScreens(const WorkDir& dir, const std::string& script,
                                         std::initializer_list<std::pair<std::string, Screen*>> screens,
                                         const std::map<std::string, std::string>& env = {});

// Script helpers: the main menu buttons by number (1 EXIT ... 10 MAKE), clicked in
// the middle of their faces, and the picker's controls (dialog at column 35, row 5),
// all at the places tests/screen_points.txt gives.
std::string ClickButton(int number);
std::string PickerEnter();
std::string PickerCancel();
std::string PickerUp();
std::string PickerDown();
std::string PickerRow(int k);  // list row k = 0..9
std::string PickerNameBox();
std::string Click(int x, int y);      // a "click X Y" line
std::string MoveTo(points::Point p);  // a "move X Y" line

// How long the shell's message box stays, as tests/screen_points.txt says (held to
// the shell's own figure). A script that has to get past a box that opened at most
// half a second ago waits WaitPastMessage(): every wait for a box to go is this one.
constexpr int kMessageTime_ms = points::kMESSAGE_MS;
constexpr int kPastMessage_ms = kMessageTime_ms + 500;
std::string WaitPastMessage();  // a "wait kPastMessage_ms" line

fs::path BinDir();

}  // namespace qvtest
