// What only the Windows machine must see to: names that Windows takes for devices
// or for other files, files open elsewhere that are renamed over or erased, bytes
// written as they are, and an engine that ends with its shell however it ends.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "tests/harness.h"

namespace {

namespace dos = machine::dos;
using qvtest::WorkDir;
namespace fs = qvtest::fs;

// Calls the dos file functions directly on relative names, and starts the shell where only a whole
// run can show the result. InFolder makes a test's work folder current for the process and puts
// the former one back at the end of the scope. It is declared after the WorkDir, so the folder is
// no longer current when the WorkDir is destroyed. The engine test looks from outside: Engines
// finds the shell's child processes, and WaitFor polls until one is there.
struct InFolder {
  // Initialised before the constructor's body runs, so it holds the folder from before the change.
  fs::path was = fs::current_path();
  explicit InFolder(const fs::path& p) { fs::current_path(p); }
  ~InFolder() { fs::current_path(was); }
};

int CreateAndClose(const std::string& name) {
  dos::File f;
  int e = dos::Create(name, f);
  // Only a file that was created is closed; the caller gets the code of Create, 0 for success.
  if (e == 0) dos::Close(f);
  return e;
}

TEST(WindowsFiles, NamesWindowsTakesForSomethingElseAreRefused) {
  WorkDir dir;
  InFolder in(dir.path);
  // A device name counts in any case, with an extension and with a space before the dot. Windows
  // drops a trailing dot or space and reads what follows a colon as a stream of PIC.FRC, so those
  // names would reach another file.
  for (const char* name : {"NUL.FRC", "aux.pal", "Com1.FRC", "LPT9", "CON", "PRN.DAT", "NUL .FRC", "PIC.FRC.",
                           "PIC.FRC ", "PIC.FRC:hidden", "PIC?.FRC"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CreateAndClose(name), dos::kAccessDenied);
    dos::File f;
    EXPECT_EQ(dos::CreateNew(name, f), dos::kAccessDenied);
    // For reading, such a name is simply absent, hence another code than for creating.
    EXPECT_EQ(dos::OpenRead(name, f), dos::kFileNotFound);
    EXPECT_EQ(dos::GetInfo(name).kind, dos::FileInfo::kNone);
  }
  // None of them made a file: "PIC.FRC." would have been PIC.FRC.
  EXPECT_TRUE(fs::is_empty(dir.path));
  // Names that only look like them are files like any other.
  for (const char* name : {"NULL.FRC", "COM10.FRC", "CONFIG.PAL", "AUXILIAR.FRC"})
    EXPECT_EQ(CreateAndClose(name), 0) << name;
}

TEST(WindowsFiles, OpenFilesAreRenamedOverAndErasedAsOnLinuxAndBytesStayBytes) {
  WorkDir dir;
  InFolder in(dir.path);
  dir.Write("OLD.FRC", "old");
  // A text-mode read on Windows would stop at the final \x1a.
  dir.Write("NEW.FRC", "line one\nline two\n\x1a");
  dos::File reader;
  // Stays open across the rename and the erase below, which is the condition under test.
  ASSERT_EQ(dos::OpenRead("OLD.FRC", reader), 0);
  EXPECT_EQ(dos::Rename("NEW.FRC", "OLD.FRC"), 0) << "over a file open elsewhere";
  EXPECT_EQ(dir.Read("OLD.FRC"), "line one\nline two\n\x1a");
  EXPECT_FALSE(dir.Exists("NEW.FRC"));
  char got[8] = {};
  size_t n = 0;
  EXPECT_EQ(dos::Read(reader, got, 3, n), 0);
  EXPECT_EQ(std::string(got, n), "old") << "the reader keeps the file it opened";
  EXPECT_EQ(dos::Erase("OLD.FRC"), 0) << "a file open elsewhere";
  dos::Close(reader);
  EXPECT_FALSE(dir.Exists("OLD.FRC"));

  dos::File w;
  ASSERT_EQ(dos::Create("LF.DAT", w), 0);
  // Five bytes; in text mode each \n would gain a \r and the file would hold seven.
  ASSERT_EQ(dos::Write(w, "a\nb\r\n", 5), 0);
  ASSERT_EQ(dos::Commit(w), 0);
  ASSERT_EQ(dos::Close(w), 0);
  EXPECT_EQ(dir.Read("LF.DAT"), "a\nb\r\n");
}

TEST(WindowsFiles, TheScriptsPicturesRefuseDeviceNames) {
  WorkDir dir;
  // The good name comes last, so its file also shows that the script goes on after a refusal.
  qvtest::RunResult r = qvtest::RunShell(dir, "wait 100\nvram NUL\nscreenshot AUX.PNG\nvram SHOT.V.\nvram ok.vram\n");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(dir.Exists("ok.vram"));
  size_t refusals = 0;
  // Counts each place where the word occurs, one expected for each of the three bad names.
  for (size_t at = 0; (at = r.output.find("refused", at)) != std::string::npos; ++at) ++refusals;
  EXPECT_EQ(refusals, 3u) << r.output;
  for (const auto& e : fs::directory_iterator(dir.path))
    EXPECT_TRUE(e.path().filename() == "ok.vram" || e.path().filename().string().rfind(".qvtest-", 0) == 0) << e.path();
}

// The shell's children named W-AITING.EXE.
std::vector<DWORD> Engines(DWORD shell) {
  std::vector<DWORD> found;
  HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e{};
  // Process32FirstW fails unless the size is set beforehand.
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(all, &e); more; more = Process32NextW(all, &e))
    if (e.th32ParentProcessID == shell && std::wstring(e.szExeFile).find(L"W-AITING") != std::wstring::npos)
      found.push_back(e.th32ProcessID);
  CloseHandle(all);
  return found;
}

// Tries about every 10 ms and once more after the deadline, so the condition is tested at least
// once even with a deadline of 0. Only the sleeps are counted, so the real wait can be longer.
bool WaitFor(const std::function<bool()>& ok, int deadline_ms) {
  for (int waited = 0; waited < deadline_ms; waited += 10) {
    if (ok()) return true;
    Sleep(10);
  }
  return ok();
}

TEST(WindowsEngine, EndsWithTheShellRunningOrNotYetResumed) {
  for (const char* faults : {"", "exec:1:stop"}) {
    SCOPED_TRACE(*faults ? "never resumed" : "running");
    WorkDir dir;
    // The copy gets the name that Engines searches for.
    fs::copy_file(QV_TEST_ENGINE, dir / "W-AITING.EXE");
    const std::string type = qvtest::ClickButton(5) + "wait 300\n" + qvtest::PickerNameBox() +
                             "wait 50\ntype W-AITING\nkey Enter\nwait 50\n" + qvtest::PickerEnter() + "wait 300\n";
    // The long wait keeps the shell from ending by itself before it is killed below.
    qvtest::Started shell = qvtest::StartShell(dir, type + qvtest::ClickButton(10) + "wait 2000000000\n",
                                               {{"QUORVELIXAN_FAULTS", faults}});
    ASSERT_TRUE(WaitFor([&] { return Engines(DWORD(shell.pid)).size() == 1; }, 20000)) << "no engine started";
    // Opened while the engine lives: the handle stays with this process, whereas its number could
    // be reused once it has ended.
    HANDLE engine = OpenProcess(SYNCHRONIZE, FALSE, Engines(DWORD(shell.pid))[0]);
    ASSERT_TRUE(engine);
    // An engine that was never resumed cannot write its PID file, so only the running case waits
    // for it.
    if (!*faults) {
      ASSERT_TRUE(WaitFor([&] { return dir.Exists("W-AITING.PID"); }, 20000)) << "the engine never ran";
    }
    HANDLE process = static_cast<HANDLE>(shell.process);
    // Ends the shell at once, with no chance to run code that would stop the engine.
    ASSERT_TRUE(TerminateProcess(process, 9));
    qvtest::Finish(shell);
    EXPECT_EQ(WaitForSingleObject(engine, 5000), WAIT_OBJECT_0) << "the engine lives on without its shell";
    TerminateProcess(engine, 1);
    CloseHandle(engine);
  }
}

}  // namespace
