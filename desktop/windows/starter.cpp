// QUORVELIXAN.EXE [FOLDER]: opens the explorer in a working folder of the user's
// own, FOLDER or Documents\QUORVELIXAN, made on first use with the engines,
// palettes and example pictures of the zip in it (the folders programs, palettes
// and pictures beside this starter).
//
// What is in the folder is the user's: a file is only ever added where no entry
// of its name is (Windows compares names without case, as the shell does), never
// written through an entry that is there. The one exception is an engine that
// this starter put in itself, known by the record it keeps beside it, which is
// replaced by the zip's when they differ: the engines must match the shell. Every
// new file is made in a folder of the starter's own inside the working folder and
// moved in under its name, which fails where any entry of that name is; a
// replacement is moved over the old entry.
#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kRecordName[] = L".quorvelixan-engines";

void Say(const std::wstring& text) { std::fwprintf(stderr, L"QUORVELIXAN: %ls\n", text.c_str()); }

std::string Ascii(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c < 128 ? char(c) : '?';
  return out;
}

// The entry itself, links and junctions not followed.
DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }
bool Exists(const std::wstring& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }
bool IsPlainFile(const std::wstring& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES &&
         !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

bool ReadAll(const std::wstring& path, std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr)) && got > 0) bytes.append(buffer, got);
  CloseHandle(h);
  return ok;
}

// The SHA-256 of the bytes, in hexadecimal (the system's own).
std::string Digest(const std::string& bytes) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char sum[32] = {};
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return "";
  bool ok = BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
            BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), ULONG(bytes.size()), 0) ==
                0 &&
            BCryptFinishHash(hash, sum, sizeof sum, 0) == 0;
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (!ok) return "";
  std::string hex;
  char two[3];
  for (unsigned char b : sum) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

struct Starter {
  std::wstring folder, work;  // work: the starter's own folder inside, or empty
  std::vector<std::wstring> notAdded;

  // Copies the file into the folder under its name where no entry of that name
  // is; true when it went in.
  bool Add(const std::wstring& from, const std::wstring& name) {
    if (work.empty()) return notAdded.push_back(name), false;
    const std::wstring staged = work + L"\\" + name;
    if (!CopyFileW(from.c_str(), staged.c_str(), TRUE)) return false;
    // Moving without replacing fails on any entry of that name.
    if (MoveFileExW(staged.c_str(), (folder + L"\\" + name).c_str(), 0)) return true;
    DeleteFileW(staged.c_str());
    return false;
  }

  // Replaces the starter's own engine by the zip's, moved over it.
  bool Replace(const std::wstring& from, const std::wstring& name) {
    if (work.empty()) return notAdded.push_back(name), false;
    const std::wstring staged = work + L"\\" + name;
    if (!CopyFileW(from.c_str(), staged.c_str(), TRUE)) return false;
    if (MoveFileExW(staged.c_str(), (folder + L"\\" + name).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileW(staged.c_str());
    return false;
  }
};

std::vector<std::wstring> FilesIn(const std::wstring& dir, const wchar_t* pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW e{};
  HANDLE h = FindFirstFileW((dir + L"\\" + pattern).c_str(), &e);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(e.cFileName);
  } while (FindNextFileW(h, &e));
  FindClose(h);
  return names;
}

// The engines' names are ?-??????.EXE.
bool IsEngineName(const std::wstring& n) { return n.size() == 12 && n[1] == L'-' && n.compare(8, 4, L".EXE") == 0; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 2 || (argc == 2 && (std::wstring(argv[1]) == L"/?" || std::wstring(argv[1]) == L"--help"))) {
    std::fwprintf(argc > 2 ? stderr : stdout, L"usage: QUORVELIXAN [FOLDER]   (default: Documents\\QUORVELIXAN)\n");
    return argc > 2 ? 2 : 0;
  }
  wchar_t self[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
  if (n == 0 || n >= std::size(self)) return Say(L"cannot find where the starter is"), 1;
  std::wstring here(self, n);
  here = here.substr(0, here.find_last_of(L"\\/"));
  const std::wstring programs = here + L"\\programs", palettes = here + L"\\palettes", pictures = here + L"\\pictures";

  Starter s;
  if (argc == 2) {
    s.folder = argv[1];
  } else {
    PWSTR documents = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents) != S_OK) return Say(L"no Documents folder"), 1;
    s.folder = std::wstring(documents) + L"\\QUORVELIXAN";
    CoTaskMemFree(documents);
  }
  wchar_t full[MAX_PATH * 4];
  n = GetFullPathNameW(s.folder.c_str(), DWORD(std::size(full)), full, nullptr);
  if (n == 0 || n >= std::size(full)) return Say(L"cannot use the folder " + s.folder), 1;
  s.folder.assign(full, n);
  while (s.folder.size() > 3 && (s.folder.back() == L'\\' || s.folder.back() == L'/')) s.folder.pop_back();
  if (!CreateDirectoryW(s.folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return Say(L"cannot make the folder " + s.folder), 1;
  if (!(Attributes(s.folder) & FILE_ATTRIBUTE_DIRECTORY)) return Say(L"not a folder: " + s.folder), 1;

  // The folder of the starter's own for files on their way in.
  for (int attempt = 0; attempt < 100 && s.work.empty(); ++attempt) {
    std::wstring w = s.folder + L"\\.quorvelixan-new." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(attempt);
    if (CreateDirectoryW(w.c_str(), nullptr)) s.work = w;
    else if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }

  // The record: for each engine the starter put in, its size and digest; and the
  // names it has said it leaves alone. Its own only when it is a plain file of such
  // lines; whatever else has its name is left alone, and then nothing is recorded.
  const std::wstring recordPath = s.folder + L"\\" + kRecordName;
  std::map<std::string, std::pair<uint64_t, std::string>> recorded;
  std::vector<std::string> told;
  bool keepRecord = true;
  if (Exists(recordPath)) {
    keepRecord = false;
    std::string text;
    if (IsPlainFile(recordPath) && ReadAll(recordPath, text) && !text.empty() && text.size() <= 65536) {
      keepRecord = true;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::string kind, name, digest, extra;
        uint64_t size = 0;
        if (f >> kind >> name && kind == "engine" && f >> size >> digest && !(f >> extra) && digest.size() == 64) {
          recorded[name] = {size, digest};
        } else if (kind == "told" && !(f >> extra)) {
          told.push_back(name);
        } else {
          keepRecord = false;
          recorded.clear();
          told.clear();
          break;
        }
      }
    }
  }
  std::string newRecord;
  auto engineLine = [](const std::string& name, const std::string& bytes) {
    return "engine " + name + " " + std::to_string(bytes.size()) + " " + Digest(bytes) + "\n";
  };

  for (const std::wstring& name : FilesIn(programs, L"?-??????.EXE")) {
    if (!IsEngineName(name)) continue;
    const std::wstring from = programs + L"\\" + name, there = s.folder + L"\\" + name;
    const std::string key = Ascii(name);
    std::string zipped, present;
    if (!ReadAll(from, zipped)) continue;
    if (!Exists(there)) {
      if (s.Add(from, name)) newRecord += engineLine(key, zipped);
      continue;
    }
    auto r = recorded.find(key);
    const bool plain = IsPlainFile(there) && ReadAll(there, present);
    if (plain && r != recorded.end() && r->second.first == present.size() && r->second.second == Digest(present)) {
      // The starter's own: brought up to the zip's.
      if (present == zipped || s.Replace(from, name)) newRecord += engineLine(key, zipped);
      else newRecord += engineLine(key, present);
      continue;
    }
    if (plain && present == zipped) {
      newRecord += engineLine(key, zipped);
      continue;
    }
    // The user's own, a link, a folder: left alone, and said once.
    newRecord += "told " + key + "\n";
    bool before = false;
    for (const std::string& t : told) before = before || t == key;
    if (!before)
      Say(name + L" is not an engine this starter put in; it is left as it is (remove it to have the zip's)");
  }
  // Palettes and example pictures only where none of the name is.
  for (const std::wstring& name : FilesIn(palettes, L"*.PAL"))
    if (!Exists(s.folder + L"\\" + name)) s.Add(palettes + L"\\" + name, name);
  for (const std::wstring& name : FilesIn(pictures, L"*"))
    if (!Exists(s.folder + L"\\" + name)) s.Add(pictures + L"\\" + name, name);

  // The record is moved over the old one, never written through.
  if (!s.work.empty() && keepRecord && !newRecord.empty()) {
    const std::wstring staged = s.work + L"\\record";
    std::ofstream out(staged.c_str(), std::ios::binary);
    out << newRecord;
    out.close();
    if (out) MoveFileExW(staged.c_str(), recordPath.c_str(), MOVEFILE_REPLACE_EXISTING);
    DeleteFileW(staged.c_str());
  }
  if (!s.work.empty()) RemoveDirectoryW(s.work.c_str());
  if (!s.notAdded.empty()) {
    std::wstring list;
    for (const std::wstring& name : s.notAdded) list += L" " + name;
    Say(L"cannot write in " + s.folder + L"; not added or refreshed:" + list);
  }

  // The shell, in the folder, and its end is the starter's. Started from Explorer
  // the starter has no console, and the shell is given none either.
  const std::wstring shell = programs + L"\\shell.exe";
  const DWORD flags = GetConsoleWindow() ? 0 : CREATE_NO_WINDOW;
  std::wstring commandLine = L"\"" + shell + L"\"";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION made{};
  if (!CreateProcessW(shell.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, s.folder.c_str(),
                      &start, &made))
    return Say(L"cannot start " + shell), 1;
  CloseHandle(made.hThread);
  WaitForSingleObject(made.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(made.hProcess, &code);
  CloseHandle(made.hProcess);
  return int(code);
}
