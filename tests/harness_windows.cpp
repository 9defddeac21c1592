// The harness's programs on Windows: started with CreateProcess, their output in a
// file, waited for on their handle. A child that must change itself before it
// starts (inChild) is a Linux test's and has no counterpart here.
#include <windows.h>

#include <cstdio>

#include <algorithm>
#include <stdexcept>

#include "tests/harness.h"

namespace qvtest {

int ThisProcessNumber() { return int(GetCurrentProcessId()); }

namespace {

double SecondsNow() {
  LARGE_INTEGER now, rate;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&rate);
  return double(now.QuadPart) / double(rate.QuadPart);
}

int g_started = 0;

std::wstring Quoted(const std::wstring& arg) {
  std::wstring q = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    q.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    q += c;
  }
  q.append(slashes * 2, L'\\');
  return q + L"\"";
}

// The environment block: this process's, less the screen and the script, with env.
std::wstring Environment(const std::map<std::string, std::string>& env) {
  std::map<std::wstring, std::wstring> vars;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
    std::wstring s = e;
    size_t eq = s.find(L'=', 1);
    if (eq == std::wstring::npos) continue;
    vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  FreeEnvironmentStringsW(block);
  vars.erase(L"QUORVELIXAN_SCRIPT");
  vars.erase(L"QUORVELIXAN_SCREEN");
  for (const auto& [k, v] : env) vars[fs::path(k).wstring()] = fs::path(v).wstring();
  std::wstring out;
  for (const auto& [k, v] : vars) out += k + L"=" + v + L'\0';
  return out + L'\0';
}

}  // namespace

Started StartProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                     const std::map<std::string, std::string>& env, const std::function<void()>& inChild) {
  if (inChild) throw std::logic_error("a child changed before it starts is a Linux test's");
  Started started;
  started.outputFile = cwd / (".qvtest-output-" + std::to_string(++g_started));
  fs::path exe = program;
  // A program of the build is named as on Linux, without its ".exe".
  if (!exe.has_extension() && !fs::exists(exe)) exe += ".exe";
  std::wstring commandLine = Quoted(exe.wstring());
  for (const std::string& a : args) commandLine += L" " + Quoted(fs::path(a).wstring());
  std::wstring environment = Environment(env);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(started.outputFile.wstring().c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                          nullptr);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = out;
  PROCESS_INFORMATION made{};
  started.startSeconds = SecondsNow();
  // Wine, on a loaded machine, now and then refuses a start that succeeds when
  // asked again a moment later: a few tries before the test is told.
  for (int tries = 0; out != INVALID_HANDLE_VALUE && !started.process && tries < 5; ++tries) {
    if (tries > 0) Sleep(200);
    if (CreateProcessW(exe.wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       environment.data(), cwd.wstring().c_str(), &start, &made)) {
      CloseHandle(made.hThread);
      started.pid = int(made.dwProcessId);
      started.process = made.hProcess;
    } else {
      std::fprintf(stderr, "qvtest: starting %ls failed (error %lu)\n", exe.wstring().c_str(), GetLastError());
    }
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (!started.process) {
    std::error_code ec;
    fs::remove(started.outputFile, ec);
  }
  return started;
}

RunResult Finish(Started& started, int timeout_ms) {
  RunResult r;
  if (started.pid <= 0 || !started.process) return r;
  HANDLE process = static_cast<HANDLE>(started.process);
  DWORD wait = timeout_ms <= 0 ? INFINITE
                               : DWORD(std::max(0.0, started.startSeconds + timeout_ms / 1000.0 - SecondsNow()) * 1000);
  if (WaitForSingleObject(process, wait) == WAIT_TIMEOUT) {
    r.timedOut = true;
    TerminateProcess(process, 137);
    WaitForSingleObject(process, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  started.process = nullptr;
  r.seconds = SecondsNow() - started.startSeconds;
  started.pid = -1;
  r.exitCode = int(code);
  TakeOutput(started, r);
  return r;
}

}  // namespace qvtest
