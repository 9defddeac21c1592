#include "tests/harness.h"

#include "machine/fonts.h"
#include "shell/message_box.h"
#include "shell/screen.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qvtest {

fs::path BinDir() { return fs::path(QV_BIN_DIR); }

WorkDir::WorkDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / ("qvtest-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    if (fs::create_directory(p)) {
      path = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a working folder");
}

WorkDir::~WorkDir() {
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

namespace {
double SecondsNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
int g_started = 0;
}  // namespace

Started StartProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                     const std::map<std::string, std::string>& env, const std::function<void()>& inChild) {
  Started started;
  started.outputFile = cwd / (".qvtest-output-" + std::to_string(++g_started));
  const fs::path& out = started.outputFile;
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    std::string key = s.substr(0, s.find('='));
    if (env.count(key) || key == "QUORVELIXAN_SCRIPT" || key == "QUORVELIXAN_SCREEN") continue;
    envStrings.push_back(s);
  }
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{program.string()};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  started.startSeconds = SecondsNow();
  if (inChild) {
    pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int i = open("/dev/null", O_RDONLY);
      if (chdir(cwd.c_str()) != 0 || o < 0 || i < 0 || dup2(o, 1) < 0 || dup2(o, 2) < 0 || dup2(i, 0) < 0) _exit(126);
      // The environment is set here, so that inChild may add to it too.
      unsetenv("QUORVELIXAN_SCRIPT");
      unsetenv("QUORVELIXAN_SCREEN");
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      inChild();
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    if (pid > 0) started.pid = pid;
  } else {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int e = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (e == 0) started.pid = pid;
  }
  return started;
}

RunResult Finish(Started& started, int timeout_ms) {
  RunResult r;
  if (started.pid <= 0) return r;
  int status = 0;
  if (timeout_ms <= 0) {
    while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    const double deadline = started.startSeconds + timeout_ms / 1000.0;
    while (waitpid(started.pid, &status, WNOHANG) == 0) {
      if (SecondsNow() > deadline) {
        r.timedOut = true;
        kill(started.pid, SIGKILL);
        waitpid(started.pid, &status, 0);
        break;
      }
      usleep(1000);
    }
  }
  r.seconds = SecondsNow() - started.startSeconds;
  started.pid = -1;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(started.outputFile, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  r.output = s.str();
  std::error_code ec;
  fs::remove(started.outputFile, ec);
  if (!started.scriptFile.empty()) fs::remove(started.scriptFile, ec);
  return r;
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
    std::ofstream out(scriptFile, std::ios::binary | std::ios::trunc);
    out << script;
  }
  std::map<std::string, std::string> all = env;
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
  s.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return s;
}

std::string CellText(const Screen& s, int column, int row, int length, int* color) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    int x0 = (column - 1 + i) * 8, y0 = (row - 1) * 14;
    char found = '?';
    // The printable codes first, then the control codes' own symbols.
    for (int k = 32; k < 256 + 31 && found == '?'; ++k) {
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
std::string Trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }
}  // namespace

std::string MessageTitle(const Screen& s, int* color) { return Trimmed(CellText(s, 33, 12, 24, color)); }
std::string MessageLine(const Screen& s) { return Trimmed(CellText(s, 33, 13, 24)); }

std::string PanelText(const Screen& s, int row, size_t length, int* color) {
  return CellText(s, 3, row, int(length), color);
}

::testing::AssertionResult RunForScreens(const WorkDir& dir, const std::string& script,
                                         std::initializer_list<std::pair<std::string, Screen*>> screens,
                                         const std::map<std::string, std::string>& env) {
  RunResult r = RunShell(dir, script, env);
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
    if (points::kButtons[n].y != shell::MenuButton(n).y + (shell::kButtonHeight + 1) / 2) return false;
  }
  return true;
}
static_assert(std::size(points::kButtons) == 11 && ButtonsAreTheShells(),
              "tests/screen_points.txt: the buttons are not where the shell draws them");
static_assert(kMessageTime_ms == shell::kMessageTime_ms,
              "tests/screen_points.txt: MESSAGE_MS is not the shell's message time");

std::string ClickButton(int number) { return Click(points::kButtons[number].x, points::kButtons[number].y); }

std::string PickerEnter() { return Click(points::kENTER.x, points::kENTER.y); }
std::string PickerUp() { return Click(points::kUP.x, points::kUP.y); }
std::string PickerDown() { return Click(points::kDOWN.x, points::kDOWN.y); }
std::string PickerCancel() { return Click(points::kCANCEL.x, points::kCANCEL.y); }
std::string PickerRow(int k) { return Click(points::kROW.x, points::kROW.y + points::kROW_STEP * k); }
std::string PickerNameBox() { return Click(points::kNAME_BOX.x, points::kNAME_BOX.y); }

std::string WaitPastMessage() { return "wait " + std::to_string(kPastMessage_ms) + "\n"; }

}  // namespace qvtest
