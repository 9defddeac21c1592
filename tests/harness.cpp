/*
 * Runs programs in throwaway folders and turns the screen dumps they leave into text that a test
 * can compare. A shell run goes from script text to a script file, through StartProgram to a
 * process, and through Finish to a RunResult, with TakeOutput gathering the output and deleting
 * the run's own files. Screens come back separately: ReadScreen loads raw bytes, and CellText
 * turns cells into characters for the message, panel and picker readers. The click, move and wait
 * helpers return script lines with their line end, so a test builds a script by joining them.
 * Compile-time checks tie the click points to the shell's layout.
 */
#include "tests/harness.h"

#include "machine/fonts.h"
#include "shell/message_box.h"
#include "shell/screen.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qvtest {

fs::path BinDir() { return fs::path(QV_BIN_DIR); }

WorkDir::WorkDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() /
                 ("qvtest-" + std::to_string(ThisProcessNumber()) + "-" + std::to_string(rd()));
    // A name already there gives false and the loop draws another random number; other errors
    // throw at once.
    if (fs::create_directory(p)) {
      path = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a working folder");
}

WorkDir::~WorkDir() {
  // Errors go into ec, because an exception leaving a destructor would end the whole test program.
  std::error_code ec;
  // Read-only folders made by a test must not stop the clean-up.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

void WorkDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string WorkDir::Read(const std::string& name) const {
  std::ifstream in(path / name, std::ios::binary);
  // A missing file reads as empty, so a test may poll for content before the file exists.
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WorkDir::Exists(const std::string& name) const { return fs::exists(path / name); }

void WorkDir::CopyEngines(const std::vector<std::string>& names) const {
  for (const std::string& n : names) {
    fs::copy_file(BinDir() / (n + ".EXE"), path / (n + ".EXE"), fs::copy_options::overwrite_existing);
  }
}

void TakeOutput(Started& started, RunResult& r) {
  std::ifstream in(started.outputFile, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  r.output = s.str();
  // Closed before the removal, since Windows does not remove a file that is still open like this.
  in.close();
  std::error_code ec;
  fs::remove(started.outputFile, ec);
  if (!started.scriptFile.empty()) fs::remove(started.scriptFile, ec);
}

RunResult RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                     const std::map<std::string, std::string>& env, const std::function<void()>& inChild) {
  Started started = StartProgram(program, args, cwd, env, inChild);
  return Finish(started);
}

Started StartShell(const WorkDir& dir, const std::string& script, const std::map<std::string, std::string>& env) {
  // Each run its own script file, so that shells can run side by side in a folder.
  static int scripts = 0;
  fs::path scriptFile = dir.path / (".qvtest-script-" + std::to_string(++scripts));
  {
    // The inner block closes the stream, so the script is written out before the shell starts.
    std::ofstream out(scriptFile, std::ios::binary | std::ios::trunc);
    out << script;
  }
  std::map<std::string, std::string> all = env;
  // Set after the copy, so it wins over a script named in env.
  all["QUORVELIXAN_SCRIPT"] = scriptFile.string();
  Started started = StartProgram(BinDir() / "shell", {}, dir.path, all);
  started.scriptFile = scriptFile;
  return started;
}

RunResult RunShell(const WorkDir& dir, const std::string& script, const std::map<std::string, std::string>& env) {
  Started started = StartShell(dir, script, env);
  return Finish(started);
}

Screen ReadScreen(const fs::path& file) {
  Screen s;
  std::ifstream in(file, std::ios::binary);
  // A missing file leaves no pixels, which Loaded() then reports.
  s.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return s;
}

std::string CellText(const Screen& s, int column, int row, int length, int* color) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    // Columns and rows count from 1: column 33, row 12 starts at x = 256, y = 154.
    int x0 = (column - 1 + i) * 8, y0 = (row - 1) * 14;
    char found = '?';
    // The printable codes first, then the control codes' own symbols.
    for (int k = 32; k < 256 + 31 && found == '?'; ++k) {
      // k from 256 to 286 gives codes 1 to 31; code 0 is not tried.
      int code = k < 256 ? k : k - 255;
      const uint8_t* glyph = machine::fonts::kGlyphs8x14[code];
      bool match = true;
      for (int r = 0; r < 14 && match; ++r)
        for (int b = 0; b < 8 && match; ++b) {
          int p = s.At(x0 + b, y0 + r);
          bool on = (glyph[r] & (0x80 >> b)) != 0;
          if (on != (p != 0)) match = false;
          if (on && color) *color = p;
        }
      if (match) found = char(code);
    }
    text += found;
  }
  return text;
}

namespace {
// For a string of blanks the search gives npos, and npos + 1 wraps to 0, so everything is erased.
std::string Trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }
}  // namespace

std::string MessageTitle(const Screen& s, int* color) { return Trimmed(CellText(s, 33, 12, 24, color)); }
std::string MessageLine(const Screen& s) { return Trimmed(CellText(s, 33, 13, 24)); }

// Trailing blanks are kept here, so an expected text has to be padded to length.
std::string PanelText(const Screen& s, int row, size_t length, int* color) {
  return CellText(s, 3, row, int(length), color);
}

::testing::AssertionResult RunForScreens(const WorkDir& dir, const std::string& script,
                                         std::initializer_list<std::pair<std::string, Screen*>> screens,
                                         const std::map<std::string, std::string>& env) {
  RunResult r = RunShell(dir, script, env);
  // Checked before the screens, so that a failed run reports its own output and not a missing
  // picture.
  if (r.exitCode != 0)
    return ::testing::AssertionFailure() << "the shell ended with exit code " << r.exitCode << ": " << r.output;
  for (const auto& [name, screen] : screens) {
    *screen = ReadScreen(dir / name);
    if (!screen->Loaded()) return ::testing::AssertionFailure() << "no screen " << name << " was written";
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> PickerRows(const Screen& s) {
  std::vector<std::string> rows;
  for (int k = 0; k < 10; ++k) {
    std::string row = CellText(s, 38, 10 + k, 8);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

std::string Click(int x, int y) { return "click " + std::to_string(x) + " " + std::to_string(y) + "\n"; }
std::string MoveTo(points::Point p) { return "move " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"; }

// The table the tests share holds the shell's own figures.
constexpr bool ButtonsAreTheShells() {
  for (int n = 1; n <= 10; ++n) {
    if (points::kButtons[n].x != shell::MenuButton(n).x + shell::kButtonWidth / 2) return false;
    // Adding 1 rounds the half height up: a height of 27 would put the click 14 pixels below the
    // top edge.
    if (points::kButtons[n].y != shell::MenuButton(n).y + (shell::kButtonHeight + 1) / 2) return false;
  }
  return true;
}
// The size is tested first: the loop reads entries 1 to 10, and entry 0 is not compared.
static_assert(std::size(points::kButtons) == 11 && ButtonsAreTheShells(),
              "tests/screen_points.txt: the buttons are not where the shell draws them");
static_assert(kMessageTime_ms == shell::kMessageTime_ms,
              "tests/screen_points.txt: MESSAGE_MS is not the shell's message time");

std::string ClickButton(int number) { return Click(points::kButtons[number].x, points::kButtons[number].y); }

std::string PickerEnter() { return Click(points::kENTER.x, points::kENTER.y); }
std::string PickerUp() { return Click(points::kUP.x, points::kUP.y); }
std::string PickerDown() { return Click(points::kDOWN.x, points::kDOWN.y); }
std::string PickerCancel() { return Click(points::kCANCEL.x, points::kCANCEL.y); }
// k = 0 clicks the first row, and k = 3 clicks three row steps below it.
std::string PickerRow(int k) { return Click(points::kROW.x, points::kROW.y + points::kROW_STEP * k); }
std::string PickerNameBox() { return Click(points::kNAME_BOX.x, points::kNAME_BOX.y); }

std::string WaitPastMessage() { return "wait " + std::to_string(kPastMessage_ms) + "\n"; }

}  // namespace qvtest
