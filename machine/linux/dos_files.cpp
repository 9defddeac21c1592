// The DOS file services on a POSIX system: Linux, and the page (emscripten's file
// system is POSIX too).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/dos_host.h"

namespace machine::dos {
namespace {

// Carries out DOS file calls through POSIX ones; those that return int give 0 for success or a DOS
// error code. Names go through ResolveName, so their case need not match the disk, but CreateNew
// takes its name as given. A File carries the descriptor from opening to Close, and a SearchRec
// keeps its directory stream open between FindFirst and FindNext. Where InjectedFault is asked, a
// nonzero answer is returned before any file is touched.
int FromErrno(int e, int fallback) {
  switch (e) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case ETXTBSY: return kAccessDenied;
    case EEXIST: return kFileExists;
    default: return fallback;
  }
}

// With no match the name comes back as given and found stays false, so a caller can still create
// it.
std::string CurrentDirectoryEntry(std::string_view name, bool& found) {
  found = false;
  std::vector<std::string> candidates;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) {
      std::string_view n = e->d_name;
      if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), EqualNoCase)) {
        candidates.emplace_back(n);
      }
    }
    closedir(d);
  }
  if (candidates.empty()) return std::string(name);
  // readdir promises no order; sorting makes the choice repeatable. Of "Readme" and "README", the
  // second wins, as capitals sort first.
  std::sort(candidates.begin(), candidates.end());
  found = true;
  return candidates.front();
}

}  // namespace

void HoldUntilClosed(const std::string& pipe) {
  // Opening a pipe for reading waits for its writer; reading to the end waits
  // until the writer closes it.
  int fd = open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  for (char byte;;) {
    ssize_t got = read(fd, &byte, 1);
    // A signal (EINTR) must not end the wait; end of file or any other error does.
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  close(fd);
}

int FindFirst(std::string_view pattern, SearchRec& rec) {
  // Ends a search still open in rec, whose directory stream would otherwise leak; so rec.handle
  // must be null or a live stream on entry.
  FindClose(rec);
  DIR* d = opendir(".");
  if (!d) return kPathNotFound;
  rec.handle = d;
  rec.pattern = std::string(pattern);
  return FindNext(rec);
}

int FindNext(SearchRec& rec) {
  if (!rec.handle) return kFileNotFound;
  DIR* d = static_cast<DIR*>(rec.handle);
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!MatchesPattern(n, rec.pattern)) continue;
    rec.name = std::string(n);
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder; a link that leads nowhere is
    // still listed, as no directory.
    rec.directory = stat(e->d_name, &st) == 0 && S_ISDIR(st.st_mode);
    return 0;
  }
  // Clears the handle too, so a further call gives kFileNotFound at the top.
  FindClose(rec);
  return kFileNotFound;
}

void FindClose(SearchRec& rec) {
  if (rec.handle) closedir(static_cast<DIR*>(rec.handle));
  rec.handle = nullptr;
}

bool IsReadOnly(std::string_view name) {
  std::string path = ResolveName(name);
  struct stat st {};
  // Read-only means that no write bit is set for owner, group or others: 0444 is, 0644 is not. A
  // missing file is not.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

std::string ResolveName(std::string_view name) {
  if (name.empty() || !IsPlainName(name)) return std::string(name);
  std::string exact(name);
  struct stat st {};
  // The exact spelling wins over a match in another case. lstat lets a link that leads nowhere
  // count as present.
  if (lstat(exact.c_str(), &st) == 0) return exact;
  bool found = false;
  return CurrentDirectoryEntry(name, found);
}

FileInfo GetInfo(std::string_view name) {
  FileInfo info;
  std::string path = ResolveName(name);
  struct stat st {};
  // A failed lookup returns the FileInfo with its defaults. Links are reported as kLink, not
  // followed.
  if (path.empty() || lstat(path.c_str(), &st) != 0) return info;
  info.kind = S_ISREG(st.st_mode)   ? FileInfo::kRegular
              : S_ISDIR(st.st_mode) ? FileInfo::kDirectory
              : S_ISLNK(st.st_mode) ? FileInfo::kLink
                                    : FileInfo::kOther;
  info.size = uint64_t(st.st_size);
  info.mode = unsigned(st.st_mode & 0777);
  // Negative when the file's time lies ahead of the clock.
  info.age_s = int64_t(time(nullptr)) - int64_t(st.st_mtim.tv_sec);
  return info;
}

unsigned long ProgramId() { return static_cast<unsigned long>(getpid()); }

int OpenRead(std::string_view name, File& file) {
  file = File{};
  if (int f = InjectedFault("open")) return f;
  std::string path = ResolveName(name);
  if (path.empty()) return kFileNotFound;
  // Without O_NONBLOCK, opening a pipe would wait for a writer that never comes.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, kFileNotFound);
  struct stat st {};
  // Asks the open descriptor, not the name, so the check holds for the very file that will be
  // read. A folder opens for reading without error and is turned away here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  file.fd = fd;
  file.name = path;
  return 0;
}

int Create(std::string_view name, File& file) {
  file = File{};
  if (int f = InjectedFault("create")) return f;
  std::string path = ResolveName(name);
  if (path.empty()) return kFileNotFound;
  // O_TRUNC empties an existing file at once, and it keeps its permission bits; 0666, less the
  // mask, is for a new file.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return FromErrno(errno, kAccessDenied);
  file.fd = fd;
  file.name = path;
  return 0;
}

int CreateNew(std::string_view name, File& file) {
  file = File{};
  if (int f = InjectedFault("create")) return f;
  std::string path(name);
  if (path.empty()) return kFileNotFound;
  // O_EXCL fails with kFileExists when the name is taken, even by a link. With 0600 only the owner
  // has access until TakeMode sets the final bits.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FromErrno(errno, kAccessDenied);
  file.fd = fd;
  file.name = path;
  return 0;
}

namespace {
mode_t NewFileMode() {
  // The process's file creation mask can only be read by setting it; the shell
  // creates no files from other threads.
  static const mode_t mode = [] {
    mode_t mask = umask(022);
    umask(mask);
    // A mask of 027 gives 0640.
    return mode_t(0666 & ~mask);
  }();
  return mode;
}
}  // namespace

int TakeMode(File& file, std::string_view like) {
  if (file.fd < 0) return kFileNotOpen;
  FileInfo info = GetInfo(like);
  // A link is not kRegular here, so it gives the new-file mode just as a missing file does.
  mode_t mode = info.kind == FileInfo::kRegular ? mode_t(info.mode) : NewFileMode();
  return fchmod(file.fd, mode) == 0 ? 0 : FromErrno(errno, kAccessDenied);
}

int Write(File& file, const void* data, size_t size) {
  if (file.fd < 0) return kFileNotOpen;
  if (int f = InjectedFault("write")) return f;
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(file.fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A short write goes round again with the rest; zero bytes counts as failure, or the loop
    // might never end.
    if (n <= 0) return kDiskWriteError;
    p += n;
    size -= size_t(n);
  }
  return 0;
}

int Read(File& file, void* data, size_t size, size_t& got) {
  got = 0;
  if (file.fd < 0) return kFileNotOpen;
  if (int f = InjectedFault("read")) return f;
  auto* p = static_cast<uint8_t*>(data);
  while (got < size) {
    ssize_t n = ::read(file.fd, p + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kDiskReadError;
    // End of file is a success: asking for 512 bytes of a 100-byte file returns 0 with got at 100,
    // so callers must look at got.
    if (n == 0) break;
    got += size_t(n);
  }
  return 0;
}

int Commit(File& file) {
  if (file.fd < 0) return kFileNotOpen;
  if (int f = InjectedFault("commit")) return f;
  while (fsync(file.fd) != 0) {
    if (errno != EINTR) return kDiskWriteError;
  }
  return 0;
}

int Close(File& file) {
  if (file.fd < 0) return kFileNotOpen;
  int r = ::close(file.fd);
  // Cleared even when close fails: Linux has released the number by then, and a second close could
  // hit another file.
  file.fd = -1;
  return r == 0 ? 0 : kDiskWriteError;
}

int Rename(std::string_view from, std::string_view to) {
  if (int f = InjectedFault("rename")) return f;
  // The target is resolved too: renaming to readme.txt replaces an existing README.TXT instead of
  // leaving both.
  std::string a = ResolveName(from), b = ResolveName(to);
  if (std::rename(a.c_str(), b.c_str()) != 0) return FromErrno(errno, kAccessDenied);
  return 0;
}

int Erase(std::string_view name) {
  if (int f = InjectedFault("erase")) return f;
  std::string path = ResolveName(name);
  if (path.empty()) return kFileNotFound;
  if (unlink(path.c_str()) != 0) return FromErrno(errno, kAccessDenied);
  return 0;
}

}  // namespace machine::dos
