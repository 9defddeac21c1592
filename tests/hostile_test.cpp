// A hostile folder: what an attacker (or a careless user) can put where the shell
// writes and reads, two shells at one name, signals at the worst moments, and an
// engine that breaks the rules of the screen it is lent. Nothing outside the
// folder may change, no command may hang, and the shell goes on to exit with 0.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"
#include "machine/clock.h"
#include "machine/dos.h"
#ifndef _WIN32
#include "machine/linux/record.h"
#endif
#include "shell/staged_file.h"
#include "tests/pictures_support.h"
#include "tests/png_read.h"

namespace {

using namespace qvtest;
namespace fs = std::filesystem;

// A run of a few commands takes well under a second each; a run that takes this
// long has hung on something (it is killed then, and the test fails).
constexpr int kHang_ms = 20000;
constexpr double kRunLimit_s = 8.0;

const std::string kOutsideText = "precious, and not the shell's\n";

// Files and links as an attacker plants them.
enum class Plant { kLinkToOutsideFile, kDanglingLinkOutside, kDirectory, kFifo, kLinkToDevZero, kSparse4GB };

const char* PlantName(Plant p) {
  switch (p) {
    case Plant::kLinkToOutsideFile: return "a link to a file outside";
    case Plant::kDanglingLinkOutside: return "a dangling link to a name outside";
    case Plant::kDirectory: return "a directory";
    case Plant::kFifo: return "a FIFO";
    case Plant::kLinkToDevZero: return "a link to /dev/zero";
    case Plant::kSparse4GB: return "a sparse file of 4 GB";
  }
  return "?";
}

// The folder beside the working folder that the links lead to.
struct Outside {
  WorkDir dir;
  Outside() { dir.Write("victim.txt", kOutsideText); }
  // Every name and its bytes (links and special files by kind only).
  std::map<std::string, std::string> State() const {
    std::map<std::string, std::string> s;
    for (const auto& e : fs::directory_iterator(dir.path)) {
      std::string name = e.path().filename().string();
      s[name] = e.is_regular_file() ? dir.Read(name) : "(not a regular file)";
    }
    return s;
  }
};

// What can be planted here: Windows has no FIFO and no /dev/zero, and its links
// need a privilege that a user's account lacks.
#ifdef _WIN32
bool PlantableHere(Plant p) { return p == Plant::kDirectory || p == Plant::kSparse4GB; }
#else
bool PlantableHere(Plant) { return true; }
#endif

void PlantAt(const WorkDir& dir, const std::string& name, Plant p, const Outside& outside,
             const std::string& outsideBytes = "") {
  const fs::path at = dir / name;
  switch (p) {
    case Plant::kLinkToOutsideFile:
      if (!outsideBytes.empty()) outside.dir.Write("good", outsideBytes);
      fs::create_symlink(outside.dir / (outsideBytes.empty() ? "victim.txt" : "good"), at);
      break;
    case Plant::kDanglingLinkOutside: fs::create_symlink(outside.dir / "created.txt", at); break;
    case Plant::kDirectory: fs::create_directory(at); break;
    case Plant::kFifo:
#ifndef _WIN32
      ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
#endif
      break;
    case Plant::kLinkToDevZero: fs::create_symlink("/dev/zero", at); break;
    case Plant::kSparse4GB: {
      std::ofstream(at.string()).close();
      fs::resize_file(at, uintmax_t(4) << 30);
      break;
    }
  }
}

// The kind of directory entry a name has, not following links.
std::string KindOf(const WorkDir& dir, const std::string& name) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(dir / name, ec);
  if (ec || !fs::exists(st)) return "none";
  if (fs::is_symlink(st)) return "link";
  if (fs::is_directory(st)) return "directory";
  if (fs::is_fifo(st)) return "fifo";
  if (fs::is_regular_file(st)) return "file";
  return "other";
}

std::string ErrorTitle(const Screen& s) { return CellText(s, 33, 12, 6); }

// Runs the shell with a hang guard, ends it with EXIT, and checks what every run
// must give.
RunResult GuardedRun(const WorkDir& dir, const std::string& script,
                     const std::map<std::string, std::string>& env = {}) {
  Started started = StartShell(dir, script + ClickButton(1) + "wait 100\n", env);
  RunResult r = Finish(started, kHang_ms);
  EXPECT_FALSE(r.timedOut) << "the shell hung";
  EXPECT_LT(r.seconds, kRunLimit_s) << "the run took far too long";
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return r;
}

const std::string kTypeMBanded = Named(5, "M-BANDED");
const std::string kMake = ClickButton(10) + "wait 300\n";
const std::string kSizeCancel = ClickButton(8) + "wait 200\n" + PickerCancel() + "wait 200\n";

std::string GoodPicture() { return PictureFile(Header{}, RandomPixels(3)); }

TEST(HostileFolder, WhatIsPlantedWhereTheShellWritesNeverLeadsOutside) {
  struct Place {
    const char* command;
    std::string setup;     // script steps before the command
    std::string command_;  // the command
    std::string entry;     // where the attacker plants
    bool target;           // the entry is the file the command writes (else one it writes beside)
  };
  const std::string load = Named(kLoad, "GOOD");
  const Place places[] = {
      {"SAVE", load, Named(kSave, "PIC"), "PIC.FRC", true},
      {"SAVE", load, Named(kSave, "PIC"), "PIC.FRC.$$$", false},
      {"EXPORT", load, Named(kExport, "PIC"), "PIC.PCX", true},
      {"EXPORT", load, Named(kExport, "PIC"), "PIC.DAT", true},
      {"MAKE", kTypeMBanded, kMake, "Fractal.dat", true},
      {"MAKE", kTypeMBanded, kMake, "Fractal.dat.$$$", false},
      {"SIZE", "", kSizeCancel, "ZOOM-IN.QVX", false},
  };
  const Plant plants[] = {Plant::kLinkToOutsideFile, Plant::kDanglingLinkOutside, Plant::kDirectory, Plant::kFifo};
  for (const Place& place : places) {
    for (Plant plant : plants) {
      if (!PlantableHere(plant)) continue;
      SCOPED_TRACE(std::string(place.command) + " with " + PlantName(plant) + " as " + place.entry);
      Outside outside;
      const auto outsideBefore = outside.State();
      WorkDir dir;
      dir.Write("GOOD.FRC", GoodPicture());
      dir.CopyEngines({"M-BANDED"});
      PlantAt(dir, place.entry, plant, outside);
      const std::string plantedKind = KindOf(dir, place.entry);
      GuardedRun(dir, "wait 50\n" + place.setup + place.command_ + "vram msg.vram\n" + qvtest::WaitPastMessage() +
                          "vram end.vram\n");
      EXPECT_EQ(outside.State(), outsideBefore) << "something outside the folder changed";
      Screen msg = ReadScreen(dir / "msg.vram");
      ASSERT_TRUE(msg.Loaded());
      ASSERT_TRUE(ReadScreen(dir / "end.vram").Loaded()) << "the shell carries on";
      if (place.target && plant == Plant::kDirectory) {
        EXPECT_EQ(MessageLine(msg), place.entry + " not saved.");
        EXPECT_EQ(KindOf(dir, place.entry), "directory");
      } else if (place.target) {
        EXPECT_NE(ErrorTitle(msg), "ERROR:") << MessageLine(msg);
        EXPECT_EQ(KindOf(dir, place.entry), "file") << "the planted entry is replaced, never written through";
      } else {
        EXPECT_NE(ErrorTitle(msg), "ERROR:") << MessageLine(msg);
        EXPECT_EQ(KindOf(dir, place.entry), plantedKind) << "an entry beside the target is left as it is";
      }
      for (const std::string& name : Listing(dir)) {
        if (name == place.entry) continue;
        EXPECT_EQ(name.find(".$$$"), std::string::npos) << name << " is left behind";
      }
    }
  }
}

TEST(HostileFolder, WhatIsNotARegularFileIsNeverReadAndAHugeFileCostsNoMore) {
  struct Read {
    const char* command;
    std::string script;
    std::string entry;
    std::string goodBytes;  // what a good file of the command holds (for the link outside)
    std::string notFound;   // the command's own message for a file it cannot take
    std::string damaged;    // and for one it took and found damaged
  };
  std::string palette;
  for (int i = 0; i < 16; ++i) palette += std::to_string(i) + "\r\n";
  const std::string engineBytes = [] {
    std::ifstream in(BinDir() / "M-BANDED.EXE", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  const Read reads[] = {
      {"LOAD", Named(kLoad, "PIPE"), "PIPE.FRC", GoodPicture(), "PIPE.FRC not found.", "PIPE.FRC is damaged."},
      {"COLOR", Named(kColor, "PIPE"), "PIPE.PAL", palette, "PIPE.PAL not found.", "PIPE.PAL is damaged."},
      // TYPE only looks whether the program is there: a sparse file is.
      {"TYPE", Named(5, "F-IFOPIP"), "F-IFOPIP.EXE", engineBytes, "F-IFOPIP.EXE not found.", ""},
      // MAKE of the type a picture brought in: what is no program fails at once.
      {"MAKE", Named(kLoad, "P") + kMake, "F-IFOPIP.EXE", engineBytes, "F-IFOPIP.EXE failed.", "F-IFOPIP.EXE failed."},
  };
  Header brought;
  brought.typeName = "F-IFOPIP";
  const std::string picture = PictureFile(brought, RandomPixels(9));
  const Plant plants[] = {Plant::kLinkToOutsideFile, Plant::kDanglingLinkOutside,
                          Plant::kDirectory,         Plant::kFifo,
                          Plant::kLinkToDevZero,     Plant::kSparse4GB};
  for (const Read& read : reads) {
    for (Plant plant : plants) {
      if (!PlantableHere(plant)) continue;
      SCOPED_TRACE(std::string(read.command) + " of " + PlantName(plant));
      Outside outside;
      WorkDir dir;
      PlantAt(dir, read.entry, plant, outside, read.goodBytes);
      if (plant == Plant::kLinkToOutsideFile)
        fs::permissions(outside.dir / "good", fs::perms::owner_exec, fs::perm_options::add);
      dir.Write("P.FRC", picture);
      const auto outsideBefore = outside.State();
      GuardedRun(dir, "wait 50\n" + read.script + "vram msg.vram\n" + qvtest::WaitPastMessage() + "vram end.vram\n");
      EXPECT_EQ(outside.State(), outsideBefore);
      Screen msg = ReadScreen(dir / "msg.vram");
      ASSERT_TRUE(msg.Loaded());
      ASSERT_TRUE(ReadScreen(dir / "end.vram").Loaded()) << "the shell carries on";
      std::string want = plant == Plant::kLinkToOutsideFile ? ""
                         : plant == Plant::kSparse4GB       ? read.damaged
                                                            : read.notFound;
      if (want.empty()) {
        EXPECT_NE(ErrorTitle(msg), "ERROR:") << MessageLine(msg);
      } else {
        EXPECT_EQ(MessageLine(msg), want);
      }
    }
  }
}

// The engines' reader of the parameter file, run on its own: it refuses what is
// no regular file and stops a line at 255 characters, at once.
TEST(HostileFolder, TheEnginesParameterReaderTakesOnlyARegularFileAndStops) {
  const Plant plants[] = {Plant::kDanglingLinkOutside, Plant::kDirectory, Plant::kFifo, Plant::kLinkToDevZero,
                          Plant::kSparse4GB};
  for (Plant plant : plants) {
    if (!PlantableHere(plant)) continue;
    SCOPED_TRACE(PlantName(plant));
    Outside outside;
    WorkDir dir;
    dir.CopyEngines({"J-CYCLIC"});
    PlantAt(dir, "Fractal.dat", plant, outside);
    Started started = StartProgram(dir / "J-CYCLIC.EXE", {}, dir.path);
    RunResult r = Finish(started, kHang_ms);
    EXPECT_FALSE(r.timedOut) << "the engine hung";
    EXPECT_LT(r.seconds, kRunLimit_s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find(plant == Plant::kSparse4GB ? "error reading Fractal.dat" : "error opening Fractal.dat"),
              std::string::npos)
        << r.output;
  }
}

// A picture file split into its ten header lines and its pixel block.
struct SavedPicture {
  std::vector<std::string> lines;
  std::string pixels;
};
SavedPicture Split(const std::string& bytes) {
  SavedPicture p;
  size_t at = 0;
  for (int i = 0; i < 10 && at < bytes.size(); ++i) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;
    p.lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  p.pixels = bytes.substr(at);
  return p;
}

// A pipe that holds a shell back (QUORVELIXAN_FAULTS "OP:N:hold=PATH") until the
// test lets it go: a FIFO on Linux, a named pipe on Windows.
#ifdef _WIN32
class Hold {
 public:
  explicit Hold(const WorkDir&) {
    static int made = 0;
    path_ = "\\\\.\\pipe\\qvtest-" + std::to_string(ThisProcessNumber()) + "-" + std::to_string(++made);
    pipe_ = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 0, 0, 0, nullptr);
  }
  ~Hold() { Release(); }
  bool Made() const { return pipe_ != INVALID_HANDLE_VALUE; }
  const std::string& Path() const { return path_; }
  // Once the shell has opened it, it is held.
  bool Reached(int deadline_ms) {
    for (int waited = 0; waited < deadline_ms; ++waited) {
      if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() == ERROR_PIPE_CONNECTED) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void Release() {
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }

 private:
  std::string path_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
};
#else
class Hold {
 public:
  explicit Hold(const WorkDir& control) : path_((control / "hold").string()) {
    made_ = mkfifo(path_.c_str(), 0600) == 0;
  }
  ~Hold() { Release(); }
  bool Made() const { return made_; }
  const std::string& Path() const { return path_; }
  // Once the shell holds the FIFO open for reading, a writer can open it.
  bool Reached(int deadline_ms) {
    for (int waited = 0; waited < deadline_ms && fd_ < 0; ++waited) {
      fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return fd_ >= 0;
  }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  bool made_ = false;
  int fd_ = -1;
};
#endif

// Two shells save one name at once; the first is held back in the middle of its
// file until the second has saved. Each writes its own whole file, neither says
// it failed, and the name holds one whole picture at every moment.
TEST(HostileFolder, TwoShellsSavingOneNameAtOnceLeaveOneWholePicture) {
  WorkDir dir, control;
  Hold hold(control);
  ASSERT_TRUE(hold.Made());
  const std::vector<uint8_t> pixelsA = RandomPixels(11), pixelsB = RandomPixels(12);
  dir.Write("A.FRC", PictureFile(Header{}, pixelsA));
  dir.Write("B.FRC", PictureFile(Header{}, pixelsB));
  auto loadAndSave = [](const std::string& from, const std::string& clock) {
    return "clock " + clock + "\nwait 50\n" + Named(kLoad, from) + Named(kSave, "PIC") + "vram " + from + ".vram\n" +
           qvtest::WaitPastMessage();
  };
  // The pixel block goes out in blocks of 4096 bytes: the fifth write is inside it.
  Started first = StartShell(dir, loadAndSave("A", "2003-03-03 10:00:00"),
                             {{"QUORVELIXAN_FAULTS", "write:5:hold=" + hold.Path()}});
  ASSERT_TRUE(hold.Reached(kHang_ms)) << "the first shell never reached its fifth write";
  RunResult second = GuardedRun(dir, loadAndSave("B", "2004-04-04 10:00:00"));
  const SavedPicture whileHeld = Split(dir.Read("PIC.FRC"));
  hold.Release();
  RunResult firstEnd = Finish(first, kHang_ms);
  EXPECT_FALSE(firstEnd.timedOut);
  EXPECT_EQ(firstEnd.exitCode, 0) << firstEnd.output;
  for (const char* shot : {"A.vram", "B.vram"}) {
    Screen s = ReadScreen(dir / shot);
    ASSERT_TRUE(s.Loaded()) << shot;
    EXPECT_NE(ErrorTitle(s), "ERROR:") << shot << ": " << MessageLine(s);
  }
  const std::string wantA(pixelsA.begin(), pixelsA.end()), wantB(pixelsB.begin(), pixelsB.end());
  ASSERT_EQ(whileHeld.lines.size(), 10u);
  EXPECT_EQ(whileHeld.lines[2], "4/4/2004");
  EXPECT_TRUE(whileHeld.pixels == wantB) << "the second shell's picture was not whole";
  const SavedPicture last = Split(dir.Read("PIC.FRC"));
  ASSERT_EQ(last.lines.size(), 10u);
  EXPECT_EQ(last.lines[2], "3/3/2003");
  EXPECT_TRUE(last.pixels == wantA) << "the held shell's picture was not whole";
  for (const std::string& name : Listing(dir)) EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
}

// ---- Signals ----

// (Linux: signals, and processes seen through /proc.)
#ifndef _WIN32
bool WaitFor(const std::function<bool()>& ok, int deadline_ms) {
  for (int waited = 0; waited < deadline_ms; waited += 2) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ok();
}

// A process's /proc/PID/stat; empty once it is gone. (A stream would throw when
// the process goes between the open and the read.)
std::string ProcessStat(const std::string& pid) {
  std::string text;
  int fd = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[1024];
  ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  if (got > 0) text.assign(buffer, size_t(got));
  return text;
}

// Gone, or a zombie that nothing runs in any more.
bool ProcessGone(pid_t pid) {
  const std::string text = ProcessStat(std::to_string(pid));
  size_t close = text.rfind(')');
  return text.empty() || close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

std::vector<std::string> QvxFiles(const WorkDir& dir) {
  std::vector<std::string> names;
  for (const std::string& n : Listing(dir))
    if (n.size() > 4 && n.substr(n.size() - 4) == ".QVX") names.push_back(n);
  return names;
}

const std::vector<std::string> kToolFiles = {"KEYBOARD.QVX", "PIVOT.QVX", "QUERY.QVX", "ZOOM-IN.QVX", "ZOOM-OUT.QVX"};

struct SignalCase {
  const char* what;
  int signal;
  int exitCode;  // what the shell ends with
};
const SignalCase kSignals[] = {
    {"SIGHUP", SIGHUP, 0},
    {"SIGTERM", SIGTERM, 0},
    {"SIGQUIT", SIGQUIT, 0},
    {"SIGINT", SIGINT, 0},
    {"SIGKILL", SIGKILL, 128 + SIGKILL},
};

// The script holds the shell in the submenu (or the engine) for far longer than
// the test waits: machine time moves on by a millisecond an input poll.
const std::string kHoldOn = "wait 1000000000\n";

TEST(HostileSignals, InASubmenuTheEndingSignalsRemoveThePlaceholdersAndAKilledRunsAreTakenByTheNext) {
  for (const SignalCase& c : kSignals) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    Started shell = StartShell(dir, "wait 50\n" + ClickButton(8) + kHoldOn);
    ASSERT_TRUE(WaitFor([&] { return QvxFiles(dir).size() == 5; }, kHang_ms)) << "the submenu never opened";
    kill(shell.pid, c.signal);
    RunResult r = Finish(shell, kHang_ms);
    EXPECT_FALSE(r.timedOut) << "the signal did not end the shell";
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    if (c.signal != SIGKILL) {
      EXPECT_TRUE(QvxFiles(dir).empty());
      continue;
    }
    // Nothing can clean up after SIGKILL: the next run lists the leftovers in both
    // submenus; DETAIL leaves the tool set's, SIZE takes them with its own.
    EXPECT_EQ(QvxFiles(dir), kToolFiles);
    GuardedRun(dir, "wait 50\n" + ClickButton(9) + "wait 200\n" + PickerUp() + "wait 50\nvram detail.vram\n" +
                        PickerCancel() + "wait 200\nvram between.vram\n");
    Screen detail = ReadScreen(dir / "detail.vram");
    ASSERT_TRUE(detail.Loaded());
    // Fifteen entries; UP takes the window to the last ten.
    EXPECT_EQ(PickerRows(detail), (std::vector<std::string>{"384", "480", "576", "672", "768", "KEYBOARD", "PIVOT",
                                                            "QUERY", "ZOOM-IN", "ZOOM-OUT"}));
    EXPECT_EQ(QvxFiles(dir), kToolFiles) << "the other set's leftovers stay";
    GuardedRun(dir, "wait 50\n" + kSizeCancel);
    EXPECT_TRUE(QvxFiles(dir).empty()) << "the next command of their set takes them";
  }
}

// Started with SIGHUP ignored (as nohup starts a program), the shell keeps it so.
TEST(HostileSignals, AnEndingSignalIgnoredAtTheStartStaysIgnored) {
  WorkDir dir;
  dir.Write("script", "wait 50\n" + ClickButton(8) + kHoldOn);
  Started shell = StartProgram(BinDir() / "shell", {}, dir.path, {{"QUORVELIXAN_SCRIPT", (dir / "script").string()}},
                               [] { signal(SIGHUP, SIG_IGN); });
  ASSERT_TRUE(WaitFor([&] { return QvxFiles(dir).size() == 5; }, kHang_ms)) << "the submenu never opened";
  kill(shell.pid, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(QvxFiles(dir).size(), 5u) << "SIGHUP ended the shell";
  kill(shell.pid, SIGTERM);
  RunResult r = Finish(shell, kHang_ms);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(QvxFiles(dir).empty());
}

// The children of a process that are stopped (state T).
std::vector<pid_t> StoppedChildren(pid_t parent) {
  std::vector<pid_t> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = ProcessStat(name);
    size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state == "T") found.push_back(pid_t(std::stol(name)));
  }
  return found;
}

// The engine ends with its shell, whatever ended the shell: running, stopped
// just after its start, or as the child that is to become it, stopped before its
// exec. Meanwhile the shell still ends when asked.
TEST(HostileSignals, DuringMakeTheEngineEndsWithTheShellRunningStoppedOrBeforeItsExec) {
  enum class Stop { kNone, kAfterStart, kBeforeExec };
  const std::pair<const char*, Stop> stops[] = {
      {"running", Stop::kNone}, {"stopped", Stop::kAfterStart}, {"stopped before its exec", Stop::kBeforeExec}};
  for (const auto& [how, stop] : stops) {
    for (const SignalCase& c : kSignals) {
      SCOPED_TRACE(std::string(c.what) + ", the engine " + how);
      WorkDir dir;
      fs::copy_file(QV_TEST_ENGINE, dir / "W-AITING.EXE");
      std::map<std::string, std::string> env;
      if (stop == Stop::kBeforeExec) env["QUORVELIXAN_FAULTS"] = "exec:1:stop";
      Started shell = StartShell(dir, "wait 50\n" + Named(5, "W-AITING") + ClickButton(10) + kHoldOn, env);
      pid_t engine = -1;
      if (stop == Stop::kBeforeExec) {
        ASSERT_TRUE(WaitFor([&] { return StoppedChildren(shell.pid).size() == 1; }, kHang_ms))
            << "the child never stopped before its exec";
        engine = StoppedChildren(shell.pid)[0];
      } else {
        ASSERT_TRUE(WaitFor([&] { return dir.Read("W-AITING.PID").find('\n') != std::string::npos; }, kHang_ms))
            << "the engine never started";
        engine = pid_t(std::stol(dir.Read("W-AITING.PID")));
      }
      if (stop == Stop::kAfterStart) {
        ASSERT_EQ(kill(engine, SIGSTOP), 0);
        ASSERT_TRUE(WaitFor([&] { return StoppedChildren(shell.pid).size() == 1; }, kHang_ms));
      }
      kill(shell.pid, c.signal);
      RunResult r = Finish(shell, kHang_ms);
      EXPECT_FALSE(r.timedOut) << "the signal did not end the shell";
      EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
      EXPECT_TRUE(WaitFor([&] { return ProcessGone(engine); }, 5000)) << "the engine lives on as an orphan";
      if (!ProcessGone(engine)) kill(engine, SIGKILL);
    }
  }
}

#endif

// ---- Files replaced, names at the limit, leftovers ----

// (Linux: permission bits.)
#ifndef _WIN32
TEST(HostileFolder, AReplacedPictureKeepsItsPermissionBitsAndItsHardLinksTheOldPicture) {
  const mode_t mask = umask(0);
  umask(mask);
  struct Case {
    const char* what;
    int mode;  // of the file there before, -1 for none
    int want;
  };
  const Case cases[] = {
      {"a private picture", 0600, 0600},
      {"one the group may read", 0640, 0640},
      {"one all may write", 0666, 0666},
      {"a new picture", -1, int(0666 & ~mask)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    dir.Write("GOOD.FRC", GoodPicture());
    const std::string old = "last week's picture";
    if (c.mode >= 0) {
      dir.Write("PIC.FRC", old);
      chmod((dir / "PIC.FRC").c_str(), mode_t(c.mode));
      fs::create_hard_link(dir / "PIC.FRC", dir / "COPY.FRC");
    }
    GuardedRun(dir, "wait 50\n" + Named(kLoad, "GOOD") + Named(kSave, "PIC") + "vram msg.vram\n");
    EXPECT_NE(ErrorTitle(ReadScreen(dir / "msg.vram")), "ERROR:");
    struct stat st {};
    ASSERT_EQ(stat((dir / "PIC.FRC").c_str(), &st), 0);
    EXPECT_EQ(int(st.st_mode & 07777), c.want);
    EXPECT_EQ(st.st_nlink, 1u) << "the new picture is a file of its own";
    EXPECT_EQ(Split(dir.Read("PIC.FRC")).lines.at(0), "PIC");
    if (c.mode >= 0) {
      EXPECT_EQ(dir.Read("COPY.FRC"), old) << "a hard link keeps what it had";
    }
  }
}

// Names of 251 characters: with ".FRC" the 255 bytes that a directory entry may
// have, and nothing left over for a temporary name that only adds to it.
#endif

TEST(HostileFolder, APictureOfTheLongestNameLoadsAndSavesAgain) {
  WorkDir dir;
  const std::string name(251, 'L');
  Header h;
  h.fileName = name;
  dir.Write(name + ".FRC", PictureFile(h, RandomPixels(5)));
  const std::string pickFirst = "wait 100\n" + PickerRow(0) + "wait 20\n" + PickerEnter() + "wait 300\n";
  GuardedRun(dir, "clock 2005-05-05 10:00:00\nwait 50\n" + ClickButton(kLoad) + pickFirst + "vram shown.vram\n" +
                      ClickButton(kSave) + pickFirst + "vram msg.vram\n");
  const Screen msg = ReadScreen(dir / "msg.vram"), shown = ReadScreen(dir / "shown.vram");
  ASSERT_TRUE(shown.Loaded());
  EXPECT_NE(ErrorTitle(msg), "ERROR:") << MessageLine(msg);
  fs::remove(dir / "msg.vram");
  fs::remove(dir / "shown.vram");
  SavedPicture saved = Split(dir.Read(name + ".FRC"));
  ASSERT_EQ(saved.lines.size(), 10u);
  EXPECT_EQ(saved.lines[0], name);
  EXPECT_EQ(saved.lines[2], "5/5/2005") << "saved again today";
  // What the screen showed (the panel's long lines run on over the picture).
  const std::vector<uint8_t> pixels = PictureOf(shown);
  EXPECT_TRUE(SameBytes(saved.pixels, std::string(pixels.begin(), pixels.end())));
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{name + ".FRC"}));
}

TEST(StagedNames, StayWithinTheLimitAreKnownAgainAndMatchNoPatternOfTheShell) {
  const std::string targets[] = {"PIC.FRC", "Fractal.dat", "M-X.DAT", std::string(251, 'L') + ".FRC",
                                 std::string(255, '.')};
  for (const std::string& t : targets) {
    SCOPED_TRACE(t.substr(0, 20));
    const std::string staged = shell::StagedName(t, 4194304, std::numeric_limits<unsigned long>::max());
    EXPECT_LE(staged.size(), 255u);
    EXPECT_TRUE(shell::IsStagedName(staged));
    for (const char* pattern : {"*.FRC", "*.PAL", "*.PCX", "*.QVX", "?-??????.EXE"})
      EXPECT_FALSE(machine::dos::MatchesPattern(staged, pattern)) << pattern;
    EXPECT_NE(shell::StagedName(t, 1, 1), shell::StagedName(t, 1, 2)) << "each write its own";
    EXPECT_NE(shell::StagedName(t, 1, 1), shell::StagedName(t, 2, 1)) << "each shell its own";
  }
  for (const char* plain :
       {"PIC.FRC", "PIC.FRC.$$$", "A.1234567-1-1.$$$", "PIC.FRC.0000000g-1-1.$$$", "PIC.FRC.00000000-1-.$$$", ".$$$"})
    EXPECT_FALSE(shell::IsStagedName(plain)) << plain;
}

// A temporary file left by a run killed while saving is removed by the next save
// of that name once it is a day old; a young one may be another shell's at work.
TEST(HostileFolder, AStaleTemporaryFileIsNeverListedAndGoesWithTheNextSaveOfItsName) {
  WorkDir dir;
  dir.Write("GOOD.FRC", GoodPicture());
  const std::string stale = shell::StagedName("PIC.FRC", 77777, 3);
  const std::string young = shell::StagedName("PIC.FRC", 77778, 3);
  const std::string otherName = shell::StagedName("OTHER.FRC", 77777, 4);
  for (const std::string& n : {stale, young, otherName}) dir.Write(n, "half a picture");
  const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(dir / stale, twoDaysAgo);
  fs::last_write_time(dir / otherName, twoDaysAgo);
  GuardedRun(dir, "wait 50\n" + ClickButton(kLoad) + "wait 100\nvram list.vram\n" + PickerCancel() + "wait 100\n" +
                      Named(kLoad, "GOOD") + Named(kSave, "PIC"));
  Screen list = ReadScreen(dir / "list.vram");
  ASSERT_TRUE(list.Loaded());
  EXPECT_EQ(PickerRows(list), (std::vector<std::string>{"GOOD", "", "", "", "", "", "", "", "", ""}));
  EXPECT_FALSE(dir.Exists(stale));
  EXPECT_TRUE(dir.Exists(young));
  EXPECT_TRUE(dir.Exists(otherName));
  EXPECT_TRUE(dir.Exists("PIC.FRC"));
}

// An empty file of a placeholder's name, spelled as the shell spells it, is ours
// from an earlier run and goes with the set; anything else is the user's and stays.
TEST(HostileFolder, LeftoverPlaceholdersGoWithTheirSetAndTheUsersStay) {
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    bool stays;
  };
  const Case cases[] = {
      {"an empty one of the shell's spelling", "PIVOT.QVX", "", false},
      {"one with something in it", "PIVOT.QVX", "mine\n", true},
      {"an empty one in another spelling", "pivot.qvx", "", true},
      {"an empty one of the other set", "768.QVX", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    dir.Write(c.name, c.bytes);
    GuardedRun(dir, "wait 50\n" + kSizeCancel);
    EXPECT_EQ(dir.Exists(c.name), c.stays);
    if (c.stays) {
      EXPECT_EQ(dir.Read(c.name), c.bytes);
    }
    EXPECT_EQ(Listing(dir).size(), c.stays ? 1u : 0u) << "nothing else is left";
  }
}

// ---- The other writers: the recording, a script's pictures, names ----

// (The window's recording: Linux.)
#ifndef _WIN32
// The window's recording is made new: whatever has its name stays as it was, and
// nothing is recorded. The one it makes is closed on exec: no engine holds it.
TEST(HostileWriters, TheRecordingIsMadeNewAndNoChildHoldsIt) {
  struct Case {
    const char* what;
    std::function<void(const WorkDir&, const Outside&)> plant;  // at bug.txt
  };
  const Case cases[] = {
      {"a link to a file outside",
       [](const WorkDir& d, const Outside& o) { PlantAt(d, "bug.txt", Plant::kLinkToOutsideFile, o); }},
      {"a dangling link outside",
       [](const WorkDir& d, const Outside& o) { PlantAt(d, "bug.txt", Plant::kDanglingLinkOutside, o); }},
      {"the user's own file", [](const WorkDir& d, const Outside&) { d.Write("bug.txt", "last week's bug\n"); }},
      {"a directory", [](const WorkDir& d, const Outside& o) { PlantAt(d, "bug.txt", Plant::kDirectory, o); }},
  };
  const machine::clock::DateTime now{2021, 2, 3, 4, 5, 6};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outside outside;
    WorkDir dir;
    c.plant(dir, outside);
    const auto outsideBefore = outside.State();
    const std::string kind = KindOf(dir, "bug.txt");
    const std::string bytes = kind == "file" ? dir.Read("bug.txt") : "";
    errno = 0;
    EXPECT_FALSE(machine::record::Start((dir / "bug.txt").string(), now, 0));
    EXPECT_EQ(errno, EEXIST) << "the name is said to be taken";
    EXPECT_EQ(outside.State(), outsideBefore);
    EXPECT_EQ(KindOf(dir, "bug.txt"), kind);
    if (kind == "file") {
      EXPECT_EQ(dir.Read("bug.txt"), bytes);
    }
  }
  WorkDir dir;
  ASSERT_TRUE(machine::record::Start((dir / "bug.txt").string(), now, 0));
  EXPECT_EQ(dir.Read("bug.txt").substr(0, 45), "# recorded by the window\nclock 2021-02-03 04:");
  // A child lists what it holds open.
  Started lister = StartProgram("/bin/sh", {"-c", "ls -l /proc/$$/fd"}, dir.path);
  RunResult child = Finish(lister, kHang_ms);
  EXPECT_EQ(child.exitCode, 0) << child.output;
  EXPECT_EQ(child.output.find("bug.txt"), std::string::npos) << child.output;
}

// A script writes its pictures only inside the folder it runs in: a line that
// would write elsewhere, through a link or over anything but a regular file is
// refused with its line number, and the run goes on.
#endif

TEST(HostileWriters, AScriptWritesOnlyInsideTheWorkingFolder) {
  struct Case {
    const char* what;
    std::string setup;  // an entry planted in the folder, by Plant name or ""
    std::function<std::string(const WorkDir&, const Outside&)> name;
    bool refused;
    std::string written;  // where the picture went when it was not refused
  };
  const Case cases[] = {
      {"a name up and out", "",
       [](const WorkDir&, const Outside& o) { return "../" + o.dir.path.filename().string() + "/victim.txt"; }, true,
       ""},
      {"an absolute name outside", "", [](const WorkDir&, const Outside& o) { return (o.dir / "victim.txt").string(); },
       true, ""},
      {"a name up and back in", "",
       [](const WorkDir& d, const Outside&) { return "../" + d.path.filename().string() + "/pic"; }, true, ""},
      {"a link to a file outside", "link", [](const WorkDir&, const Outside&) { return std::string("pic"); }, true, ""},
      {"a dangling link", "dangling", [](const WorkDir&, const Outside&) { return std::string("pic"); }, true, ""},
      {"through a link to a folder outside", "folder link",
       [](const WorkDir&, const Outside&) { return std::string("pic/victim.txt"); }, true, ""},
      {"a FIFO", "fifo", [](const WorkDir&, const Outside&) { return std::string("pic"); }, true, ""},
      {"a directory", "directory", [](const WorkDir&, const Outside&) { return std::string("pic"); }, true, ""},
      {"an absolute name inside", "", [](const WorkDir& d, const Outside&) { return (d / "pic").string(); }, false,
       "pic"},
      {"a hard link to a file outside", "hard link", [](const WorkDir&, const Outside&) { return std::string("pic"); },
       false, "pic"},
      {"a name in a folder inside", "subfolder",
       [](const WorkDir& d, const Outside&) { return (d / "sub/./pic").string(); }, false, "sub/pic"},
  };
  for (const char* verb : {"screenshot", "vram"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(verb) + " to " + c.what);
      const bool planted = c.setup == "link" || c.setup == "dangling" || c.setup == "folder link" || c.setup == "fifo";
      if (planted && !PlantableHere(Plant::kFifo)) continue;
      Outside outside;
      WorkDir dir;
      if (c.setup == "link") PlantAt(dir, "pic", Plant::kLinkToOutsideFile, outside);
      if (c.setup == "dangling") PlantAt(dir, "pic", Plant::kDanglingLinkOutside, outside);
      if (c.setup == "folder link") fs::create_directory_symlink(outside.dir.path, dir / "pic");
      if (c.setup == "fifo") PlantAt(dir, "pic", Plant::kFifo, outside);
      if (c.setup == "directory") PlantAt(dir, "pic", Plant::kDirectory, outside);
      if (c.setup == "hard link") fs::create_hard_link(outside.dir / "victim.txt", dir / "pic");
      if (c.setup == "subfolder") fs::create_directory(dir / "sub");
      const auto outsideBefore = outside.State();
      const std::string name = c.name(dir, outside);
      RunResult r = GuardedRun(dir, "wait 50\n" + std::string(verb) + " " + name + "\nvram after.vram\n");
      EXPECT_EQ(outside.State(), outsideBefore) << "something outside the folder changed";
      EXPECT_TRUE(ReadScreen(dir / "after.vram").Loaded()) << "the run went on";
      const bool said = r.output.find("script line 2: " + std::string(verb) + " '" + name + "' refused") !=
                        std::string::npos;
      EXPECT_EQ(said, c.refused) << r.output;
      if (!c.written.empty()) {
        EXPECT_EQ(KindOf(dir, c.written), "file");
        const std::string bytes = dir.Read(c.written);
        if (std::string(verb) == "vram") {
          EXPECT_EQ(bytes.size(), 224000u);
        } else {
          EXPECT_EQ(bytes.substr(0, 4), "\x89PNG");
        }
      }
      for (const std::string& n : Listing(dir)) EXPECT_EQ(n.find(".$$$"), std::string::npos) << n << " is left behind";
    }
  }
}

// SAVE and EXPORT under a picked name with a line end or the end-of-file mark,
// which their text lines cannot hold: "NAME not saved." and nothing written.
TEST(HostileWriters, ANameWithALineEndOrTheEndMarkIsNotSaved) {
#ifdef _WIN32
  GTEST_SKIP() << "no Windows file name holds a control code";
#endif
  struct Command {
    const char* what;
    int button;
    const char* extension;  // of the file the picker lists
    const char* refused;    // of the file that the message names
  };
  const Command commands[] = {{"SAVE", kSave, ".FRC", ".FRC"}, {"EXPORT", kExport, ".PCX", ".DAT"}};
  for (const Command& command : commands) {
    for (char c : {'\r', '\n', char(26)}) {
      SCOPED_TRACE(std::string(command.what) + " with code " + std::to_string(int(c)));
      WorkDir dir;
      dir.CopyEngines({"M-BANDED"});
      const std::string name = std::string("A") + c + "B";
      dir.Write(name + command.extension, "the user's file\n");
      const auto before = Listing(dir);
      GuardedRun(dir, "wait 50\n" + kTypeMBanded + ClickButton(command.button) + "wait 200\n" + PickerRow(0) +
                          "wait 50\n" + PickerEnter() + "wait 500\nvram msg.vram\n" + qvtest::WaitPastMessage());
      Screen msg = ReadScreen(dir / "msg.vram");
      ASSERT_TRUE(msg.Loaded());
      EXPECT_EQ(ErrorTitle(msg), "ERROR:");
      EXPECT_EQ(MessageLine(msg), name + command.refused + " not saved.");
      fs::remove(dir / "msg.vram");
      EXPECT_EQ(Listing(dir), before) << "nothing was written";
      EXPECT_EQ(dir.Read(name + command.extension), "the user's file\n");
    }
  }
}

// ---- An engine that breaks the rules of the screen it is lent ----

std::vector<uint8_t> Rgb(const fs::path& png) {
  int width = 0, height = 0;
  return qvtest::ReadPngRgb(png.string(), width, height);
}

bool InPicture(int x, int y) { return x >= 240 && x <= 630 && y >= 35 && y <= 325; }

TEST(LentScreen, WhateverTheEngineChangesOutsideItsPicturesIsPutBack) {
  struct Case {
    const char* what;
    const char* engine;
  };
  const Case cases[] = {
      {"an engine that keeps the rules", "P-AINTER"},
      {"one that turns every palette register red", "R-EDPALS"},
      {"one that shows page 1", "V-ISPAGE"},
      {"one that paints over the menu and the panel", "S-CRIBBL"},
      {"one that corrupts the key buffer's counters", "K-EYSBAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    fs::copy_file(QV_TEST_ENGINE, dir / (std::string(c.engine) + ".EXE"));
    dir.Write("GOOD.FRC", GoodPicture());
    GuardedRun(dir, "clock 2000-01-01 12:00:00\nwait 50\n" + Named(5, c.engine) +
                        "vram before.vram\nscreenshot before.png\n" + kMake +
                        "vram after.vram\nscreenshot after.png\n" + Named(kLoad, "GOOD") + "vram loaded.vram\n");
    Screen before = ReadScreen(dir / "before.vram"), after = ReadScreen(dir / "after.vram");
    ASSERT_TRUE(before.Loaded() && after.Loaded());
    const std::vector<uint8_t> rgbBefore = Rgb(dir / "before.png"), rgbAfter = Rgb(dir / "after.png");
    ASSERT_EQ(rgbBefore.size(), 640u * 350 * 3);
    ASSERT_EQ(rgbAfter.size(), rgbBefore.size());
    int changedOutside = 0, wrongInside = 0;
    // The top band holds the running clock.
    for (int y = 28; y < 350; ++y)
      for (int x = 0; x < 640; ++x) {
        size_t i = size_t(y) * 640 + size_t(x);
        if (InPicture(x, y)) {
          wrongInside += after.At(x, y) != 5;
        } else {
          changedOutside += before.At(x, y) != after.At(x, y) ||
                            !std::equal(&rgbBefore[3 * i], &rgbBefore[3 * i + 3], &rgbAfter[3 * i]);
        }
      }
    EXPECT_EQ(wrongInside, 0) << "the engine's picture stays";
    EXPECT_EQ(changedOutside, 0) << "what the engine changed outside its picture stayed";
    // Keys typed into the picker reach it: LOAD found GOOD.FRC by its typed name.
    Screen loaded = ReadScreen(dir / "loaded.vram");
    ASSERT_TRUE(loaded.Loaded());
    EXPECT_EQ(CellText(loaded, 3, 13, 15), "File ----- ORIG");
  }
}

}  // namespace
