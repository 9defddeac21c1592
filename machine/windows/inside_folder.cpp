// Files that a script writes, held to the folder the program started in, on
// Windows: every folder on the way is opened without following a reparse point (a
// link or a junction) and held open, not to be renamed or removed, until the file
// is in place; names Windows would take for a device or another file are refused.
#include "machine/linux/inside_folder.h"

#include <io.h>
#include <windows.h>

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "machine/windows/names.h"
#include "machine/windows/wide.h"

namespace machine::inside_folder {
namespace {

unsigned long g_serial = 0;

// Either slash separates.
std::vector<std::string> Parts(std::string_view path) { return PathParts(path, "/\\"); }

bool SamePart(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// A folder held open: it can be neither renamed nor removed meanwhile.
struct Held {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Held() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

HANDLE OpenEntry(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::string ErrorText(DWORD e) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 e, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string s = text ? wide::To(text) : "error " + std::to_string(e);
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  return s;
}

// What may be replaced: a regular file, and nothing else; null when it may.
const char* Refusal(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "it is a link";
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return "it is not a regular file";
  return nullptr;
}

}  // namespace

bool OpenCurrent(Folder& folder) {
  HANDLE h = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  wchar_t path[32768];
  DWORD n = GetFinalPathNameByHandleW(h, path, DWORD(std::size(path)), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= std::size(path)) {
    CloseHandle(h);
    return false;
  }
  std::wstring p(path, n);
  if (p.rfind(L"\\\\?\\", 0) == 0) p = p.substr(4);
  folder.path = wide::To(p);
  // Held for the program's life, not inherited: no engine sees it.
  folder.fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY);
  if (folder.fd < 0) CloseHandle(h);
  return folder.fd >= 0;
}

Outcome Write(const Folder& folder, const std::string& name, const std::vector<uint8_t>& bytes, std::string& why) {
  if (folder.fd < 0) return why = "the working folder is not open", Outcome::kFailed;
  std::vector<std::string> parts = Parts(name);
  const bool rooted = !name.empty() && (name[0] == '/' || name[0] == '\\');
  const bool drive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
  if (rooted || drive) {
    std::vector<std::string> base = Parts(folder.path);
    // A rooted name without a drive is on the folder's drive.
    if (rooted && !base.empty()) base.erase(base.begin());
    if (folder.path.empty() || parts.size() < base.size() ||
        !std::equal(base.begin(), base.end(), parts.begin(), SamePart))
      return why = "it is outside the working folder", Outcome::kRefused;
    parts.erase(parts.begin(), parts.begin() + std::ptrdiff_t(base.size()));
  }
  if (parts.empty() || name.back() == '/' || name.back() == '\\') return why = "it names no file", Outcome::kRefused;
  if (std::find(parts.begin(), parts.end(), "..") != parts.end())
    return why = "it goes up (..), out of the working folder", Outcome::kRefused;
  for (const std::string& part : parts) {
    if (!names::IsOrdinaryFileName(part))
      return why = "'" + part + "' is a name Windows keeps for a device or takes for another", Outcome::kRefused;
  }

  // Down to the file's folder, one step at a time, no reparse point followed.
  std::wstring at = wide::From(folder.path);
  std::vector<Held> held(parts.size());
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    at += L"\\" + wide::From(parts[i]);
    held[i].h = OpenEntry(at);
    if (held[i].h == INVALID_HANDLE_VALUE)
      return why = "no folder " + parts[i] + ": " + ErrorText(GetLastError()), Outcome::kFailed;
    BY_HANDLE_FILE_INFORMATION about{};
    if (!GetFileInformationByHandle(held[i].h, &about))
      return why = parts[i] + ": " + ErrorText(GetLastError()), Outcome::kFailed;
    if (about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return why = parts[i] + " is a link", Outcome::kRefused;
    if (!(about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return why = parts[i] + " is not a folder", Outcome::kFailed;
  }
  const std::string& leaf = parts.back();
  const std::wstring target = at + L"\\" + wide::From(leaf);
  const DWORD old = GetFileAttributesW(target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && Refusal(old)) return why = Refusal(old), Outcome::kRefused;

  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD e = 0;
  for (int attempt = 0; attempt < kNameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
    std::string piece = "." + leaf.substr(0, kTargetPart) + "." + std::to_string(GetCurrentProcessId()) + "-" +
                        std::to_string(++g_serial) + ".$$$";
    temporary = at + L"\\" + wide::From(piece);
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    e = GetLastError();
    if (file == INVALID_HANDLE_VALUE && e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return why = ErrorText(e), Outcome::kFailed;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    DWORD n = 0;
    const size_t left = bytes.size() - done;
    ok = WriteFile(file, bytes.data() + done, left > (1u << 30) ? (1u << 30) : DWORD(left), &n, nullptr) && n > 0;
    done += n;
  }
  if (!ok) e = GetLastError();
  if (!CloseHandle(file) && ok) ok = false, e = GetLastError();
  // Looked at again: what came meanwhile is no more replaced than what was there.
  const DWORD now = GetFileAttributesW(target.c_str());
  const char* refused = now != INVALID_FILE_ATTRIBUTES ? Refusal(now) : nullptr;
  if (ok && !refused && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    return Outcome::kWritten;
  if (ok && !refused) e = GetLastError();
  DeleteFileW(temporary.c_str());
  if (refused) return why = refused, Outcome::kRefused;
  return why = ErrorText(e), Outcome::kFailed;
}

}  // namespace machine::inside_folder
