// The DOS file services on Windows. Files are opened so that they behave as on
// Linux: shared for deleting too (a file open elsewhere can still be erased or
// renamed over), never in text mode (bytes go out as they are), and names that
// Windows would take for something else (the devices NUL, AUX, COM1 and the like,
// a name ending in a dot or a blank, which Windows strips, a stream after a colon)
// are refused instead of reaching a device or another file.
#include <io.h>
#include <windows.h>

#include <fcntl.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/dos_host.h"
#include "machine/windows/names.h"
#include "machine/windows/wide.h"

namespace machine::dos {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int FromError(DWORD e, int fallback) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANT_RESOLVE_FILENAME: return kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return kFileExists;
    default: return fallback;
  }
}

// A plain name that Windows would not take as the file it spells.
bool Refused(std::string_view name) { return IsPlainName(name) && !names::IsOrdinaryFileName(name); }

HANDLE Handle(const File& file) { return reinterpret_cast<HANDLE>(_get_osfhandle(file.fd)); }

// The open handle as a descriptor of the C library, which owns it from here on.
int Adopt(HANDLE h, const std::string& path, File& file, int flags) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return kTooManyFiles;
  }
  file.fd = fd;
  file.name = path;
  return 0;
}

// Renames within the folder over whatever has the new name, even a file open
// elsewhere, as rename() does on Linux: the system's POSIX rename where it has one
// (Windows 10), else MoveFileEx, which replaces only a file no one has open.
bool RenameOver(const std::string& from, const std::string& to) {
  const std::wstring target = wide::From(to);
  if (IsPlainName(to)) {
    HANDLE h = CreateFileW(wide::From(from).c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
      auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
      info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
      info->RootDirectory = nullptr;
      info->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
      std::memcpy(info->FileName, target.data(), info->FileNameLength);
      // FileRenameInfoEx (22), which the headers declare only for newer targets.
      const auto renameEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
      const bool renamed = SetFileInformationByHandle(h, renameEx, info, DWORD(buffer.size()));
      CloseHandle(h);
      if (renamed) return true;
    }
  }
  const std::wstring source = wide::From(from);
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD e = GetLastError();
  const DWORD there = GetFileAttributesW(target.c_str());
  if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || there == INVALID_FILE_ATTRIBUTES ||
      (there & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)))
    return SetLastError(e), false;
  // A file open elsewhere, where the system cannot replace it: it is moved aside
  // (an open file may be renamed, since every open shares deleting), the new one
  // takes its name, and the old one is erased, to go when its last reader closes.
  static unsigned long serial = 0;
  const std::wstring aside = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) +
                             L".$$$";
  if (!MoveFileExW(target.c_str(), aside.c_str(), 0)) return SetLastError(e), false;
  if (!MoveFileExW(source.c_str(), target.c_str(), 0)) {
    const DWORD failed = GetLastError();
    MoveFileExW(aside.c_str(), target.c_str(), 0);
    return SetLastError(failed), false;
  }
  DeleteFileW(aside.c_str());
  return true;
}

struct Search {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry{};
  bool pending = false;  // entry holds one not yet given
};

}  // namespace

void HoldUntilClosed(const std::string& pipe) {
  HANDLE h = CreateFileW(wide::From(pipe).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  char byte;
  DWORD got = 0;
  while (ReadFile(h, &byte, 1, &got, nullptr) && got > 0) {
  }
  CloseHandle(h);
}

int FindFirst(std::string_view pattern, SearchRec& rec) {
  FindClose(rec);
  auto* s = new Search;
  s->handle = FindFirstFileExW(L".\\*", FindExInfoBasic, &s->entry, FindExSearchNameMatch, nullptr, 0);
  if (s->handle == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    delete s;
    return e == ERROR_FILE_NOT_FOUND ? kFileNotFound : kPathNotFound;
  }
  s->pending = true;
  rec.handle = s;
  rec.pattern = std::string(pattern);
  return FindNext(rec);
}

int FindNext(SearchRec& rec) {
  auto* s = static_cast<Search*>(rec.handle);
  if (!s) return kFileNotFound;
  for (;;) {
    if (!s->pending && !FindNextFileW(s->handle, &s->entry)) break;
    s->pending = false;
    const std::string n = wide::To(s->entry.cFileName);
    if (n == "." || n == "..") continue;
    if (!MatchesPattern(n, rec.pattern)) continue;
    rec.name = n;
    rec.directory = (s->entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return 0;
  }
  FindClose(rec);
  return kFileNotFound;
}

void FindClose(SearchRec& rec) {
  if (auto* s = static_cast<Search*>(rec.handle)) {
    ::FindClose(s->handle);
    delete s;
  }
  rec.handle = nullptr;
}

// The system matches names without regard to case already; the entry's own
// spelling is what the directory gives for it.
std::string ResolveName(std::string_view name) {
  if (name.empty() || !IsPlainName(name) || Refused(name) || name.find_first_of("*?") != std::string_view::npos)
    return std::string(name);
  WIN32_FIND_DATAW entry{};
  HANDLE h = FindFirstFileExW(wide::From(name).c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return std::string(name);
  ::FindClose(h);
  return wide::To(entry.cFileName);
}

bool IsReadOnly(std::string_view name) {
  FileInfo info = GetInfo(name);
  return info.kind == FileInfo::kRegular && (info.mode & 0222) == 0;
}

FileInfo GetInfo(std::string_view name) {
  FileInfo info;
  if (name.empty() || Refused(name)) return info;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide::From(ResolveName(name)).c_str(), GetFileExInfoStandard, &data)) return info;
  const DWORD a = data.dwFileAttributes;
  info.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? FileInfo::kLink
              : (a & FILE_ATTRIBUTE_DIRECTORY)   ? FileInfo::kDirectory
              : (a & FILE_ATTRIBUTE_DEVICE)      ? FileInfo::kOther
                                                 : FileInfo::kRegular;
  info.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.mode = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& t) { return (int64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  info.age_s = (ticks(now) - ticks(data.ftLastWriteTime)) / 10000000;
  return info;
}

unsigned long ProgramId() { return GetCurrentProcessId(); }

int OpenRead(std::string_view name, File& file) {
  file = File{};
  if (int f = InjectedFault("open")) return f;
  std::string path = ResolveName(name);
  if (path.empty() || Refused(path)) return kFileNotFound;
  HANDLE h = CreateFileW(wide::From(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FromError(GetLastError(), kFileNotFound);
  // A regular file only: no device, no pipe, no folder.
  BY_HANDLE_FILE_INFORMATION about{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &about) ||
      (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return kAccessDenied;
  }
  return Adopt(h, path, file, _O_RDONLY);
}

int Create(std::string_view name, File& file) {
  file = File{};
  if (int f = InjectedFault("create")) return f;
  std::string path = ResolveName(name);
  if (path.empty()) return kFileNotFound;
  if (Refused(path)) return kAccessDenied;
  // Opened and then cut, as O_TRUNC does: the file stays the same file.
  HANDLE h = CreateFileW(wide::From(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FromError(GetLastError(), kAccessDenied);
  if (GetFileType(h) != FILE_TYPE_DISK || !SetEndOfFile(h)) {
    CloseHandle(h);
    return kAccessDenied;
  }
  return Adopt(h, path, file, _O_WRONLY);
}

int CreateNew(std::string_view name, File& file) {
  file = File{};
  if (int f = InjectedFault("create")) return f;
  std::string path(name);
  if (path.empty()) return kFileNotFound;
  if (Refused(path)) return kAccessDenied;
  // Any entry of the name, a link even if it leads nowhere, makes this fail.
  HANDLE h = CreateFileW(wide::From(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FromError(GetLastError(), kAccessDenied);
  return Adopt(h, path, file, _O_WRONLY);
}

// Windows keeps one permission of the file's own: read-only.
int TakeMode(File& file, std::string_view like) {
  if (file.fd < 0) return kFileNotOpen;
  FileInfo info = GetInfo(like);
  const bool readOnly = info.kind == FileInfo::kRegular && (info.mode & 0222) == 0;
  FILE_BASIC_INFO basic{};
  HANDLE h = Handle(file);
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return kAccessDenied;
  DWORD a = basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
  if (readOnly) a |= FILE_ATTRIBUTE_READONLY;
  basic.FileAttributes = a ? a : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) ? 0 : kAccessDenied;
}

int Write(File& file, const void* data, size_t size) {
  if (file.fd < 0) return kFileNotOpen;
  if (int f = InjectedFault("write")) return f;
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    DWORD n = 0;
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
    if (!WriteFile(Handle(file), p, chunk, &n, nullptr) || n == 0) return kDiskWriteError;
    p += n;
    size -= n;
  }
  return 0;
}

int Read(File& file, void* data, size_t size, size_t& got) {
  got = 0;
  if (file.fd < 0) return kFileNotOpen;
  if (int f = InjectedFault("read")) return f;
  auto* p = static_cast<uint8_t*>(data);
  while (got < size) {
    DWORD n = 0;
    const size_t left = size - got;
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left);
    if (!ReadFile(Handle(file), p + got, chunk, &n, nullptr)) return kDiskReadError;
    if (n == 0) break;
    got += n;
  }
  return 0;
}

int Commit(File& file) {
  if (file.fd < 0) return kFileNotOpen;
  if (int f = InjectedFault("commit")) return f;
  return FlushFileBuffers(Handle(file)) ? 0 : kDiskWriteError;
}

int Close(File& file) {
  if (file.fd < 0) return kFileNotOpen;
  int r = _close(file.fd);
  file.fd = -1;
  return r == 0 ? 0 : kDiskWriteError;
}

int Rename(std::string_view from, std::string_view to) {
  if (int f = InjectedFault("rename")) return f;
  std::string a = ResolveName(from), b = ResolveName(to);
  if (Refused(a) || Refused(b)) return kAccessDenied;
  if (!RenameOver(a, b)) return FromError(GetLastError(), kAccessDenied);
  return 0;
}

int Erase(std::string_view name) {
  if (int f = InjectedFault("erase")) return f;
  std::string path = ResolveName(name);
  if (path.empty() || Refused(path)) return kFileNotFound;
  if (!DeleteFileW(wide::From(path).c_str())) return FromError(GetLastError(), kAccessDenied);
  return 0;
}

}  // namespace machine::dos
