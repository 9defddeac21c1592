// How a program is started on Windows. The child must end with the shell in every
// case, running or not yet started: it is made suspended, put in a job that ends
// every process in it when its last handle closes (the shell alone holds it, not
// inheritable), and only then let run. It inherits the screen's mapping and the
// standard handles and nothing else the shell has open.
#include "machine/run_program.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/adapter.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/windows/child.h"
#include "machine/windows/wide.h"

namespace machine::dos {
namespace {

HANDLE TheJob() {
  static HANDLE job = [] {
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    if (j) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(j);
        j = nullptr;
      }
    }
    return j;
  }();
  return job;
}

// The handles the child gets: the screen and the standard handles, each once.
std::vector<HANDLE> Inherited() {
  std::vector<HANDLE> handles;
  auto add = [&](HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) return;
    for (HANDLE had : handles)
      if (had == h) return;
    DWORD flags = 0;
    if (!GetHandleInformation(h, &flags)) return;
    if (!(flags & HANDLE_FLAG_INHERIT) && !SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return;
    handles.push_back(h);
  };
  if (const char* screen = std::getenv(kScreenVariable))
    add(reinterpret_cast<HANDLE>(std::strtoull(screen, nullptr, 10)));
  add(GetStdHandle(STD_INPUT_HANDLE));
  add(GetStdHandle(STD_OUTPUT_HANDLE));
  add(GetStdHandle(STD_ERROR_HANDLE));
  return handles;
}

}  // namespace

RunResult RunProgram(std::string_view name) {
  RunResult result;
  if (name.empty() || !IsPlainName(name)) return result;
  const std::string file = ResolveName(name);
  // The current folder's file, never one found along a search path.
  std::wstring path = L".\\" + wide::From(file);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return result;
  HANDLE job = TheJob();
  if (!job) return result;

  std::vector<HANDLE> handles = Inherited();
  SIZE_T bytes = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
  std::vector<char> storage(bytes);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &bytes)) return result;
  const bool listed = handles.empty() ||
                      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                                handles.size() * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.StartupInfo.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  start.lpAttributeList = attributes;
  std::wstring commandLine = L"\"" + path + L"\"";
  PROCESS_INFORMATION made{};
  std::fflush(stdout);
  std::fflush(stderr);
  const bool stop = StopBeforeExec();
  const BOOL created = listed && CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, !handles.empty(),
                                                CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                                &start.StartupInfo, &made);
  DeleteProcThreadAttributeList(attributes);
  if (!created) return result;
  // Not in the job, it would not end with the shell: it never runs.
  if (!AssignProcessToJobObject(job, made.hProcess)) {
    TerminateProcess(made.hProcess, 1);
    WaitForSingleObject(made.hProcess, INFINITE);
    CloseHandle(made.hThread);
    CloseHandle(made.hProcess);
    return result;
  }
  // A run asked to stop before it starts stays suspended, as a stopped child does.
  if (!stop) ResumeThread(made.hThread);
  CloseHandle(made.hThread);
  child::Set(made.hProcess, made.dwProcessId);
  display::WaitForChild(pid_t(made.dwProcessId));
  const DWORD code = child::ExitCode();
  child::Clear();
  CloseHandle(made.hProcess);
  result.started = true;
  // A program ended by an exception (an access violation and the like) ended as
  // a signal ends one on Linux.
  if (code >= 0xC0000000u) {
    result.signaled = true;
    result.signal = int(code & 0x7FFFFFFF);
  } else {
    result.exitCode = int(code & 0xFF);
  }
  return result;
}

}  // namespace machine::dos
