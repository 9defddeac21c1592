#include "machine/linux/inside_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

namespace machine::inside_folder {
namespace {

// A temporary name is passed over when taken; this many in a row means something
// is wrong.
constexpr int kNameAttempts = 100;
// The target's part of a temporary name, which stays under the 255 bytes of a
// directory entry with the rest (at most 1 + 1 + 20 + 1 + 20 + 4 bytes).
constexpr size_t kTargetPart = 200;

unsigned long g_serial = 0;

// The parts of a path between its slashes, "." left out.
std::vector<std::string> Parts(std::string_view path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = std::min(path.find('/', at), path.size());
    std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = end + 1;
  }
  return parts;
}

// A directory descriptor that closes itself, unless it is the folder's own.
struct Dir {
  int fd;
  int keep;
  ~Dir() {
    if (fd >= 0 && fd != keep) close(fd);
  }
};

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// A step of the path that the system turns down for the name itself (too long, not
// there) is the name's fault, refused; any other error is the write's.
Outcome NameOutcome(int error) {
  return error == ENOENT || error == ENAMETOOLONG || error == ENOTDIR ? Outcome::kRefused : Outcome::kFailed;
}

}  // namespace

bool OpenCurrent(Folder& folder) {
  folder.fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  char path[PATH_MAX];
  folder.path = getcwd(path, sizeof path) ? path : "";
  return folder.fd >= 0;
}

Outcome Write(const Folder& folder, const std::string& name, const std::vector<uint8_t>& bytes, std::string& why) {
  if (folder.fd < 0) return why = "the working folder is not open", Outcome::kFailed;
  std::vector<std::string> parts = Parts(name);
  if (!name.empty() && name[0] == '/') {
    const std::vector<std::string> base = Parts(folder.path);
    if (folder.path.empty() || parts.size() < base.size() || !std::equal(base.begin(), base.end(), parts.begin()))
      return why = "it is outside the working folder", Outcome::kRefused;
    parts.erase(parts.begin(), parts.begin() + std::ptrdiff_t(base.size()));
  }
  if (parts.empty() || name.back() == '/') return why = "it names no file", Outcome::kRefused;
  if (std::find(parts.begin(), parts.end(), "..") != parts.end())
    return why = "it goes up (..), out of the working folder", Outcome::kRefused;

  // Down to the file's folder, one step at a time, no link followed.
  Dir dir{folder.fd, folder.fd};
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    struct stat st {};
    if (fstatat(dir.fd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return why = "no folder " + parts[i] + ": " + std::strerror(errno), NameOutcome(errno);
    if (S_ISLNK(st.st_mode)) return why = parts[i] + " is a link", Outcome::kRefused;
    if (!S_ISDIR(st.st_mode)) return why = parts[i] + " is not a folder", Outcome::kRefused;
    int next = openat(dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      return errno == ELOOP || errno == ENOTDIR ? (why = parts[i] + " is no longer a folder", Outcome::kRefused)
                                                : (why = parts[i] + ": " + std::strerror(errno), NameOutcome(errno));
    }
    Dir down{next, folder.fd};
    std::swap(dir.fd, down.fd);
  }
  const std::string& leaf = parts.back();
  // What may be replaced: a regular file, and nothing else.
  auto refusal = [&](const struct stat& st) -> const char* {
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // As SAVE keeps a read-only file: renaming over it would bypass its protection.
    if ((st.st_mode & 0222) == 0) return "it is read-only";
    return nullptr;
  };
  if (leaf.size() > NAME_MAX) return why = "the name is longer than a folder entry takes", Outcome::kRefused;
  struct stat old {};
  const bool replacing = fstatat(dir.fd, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (replacing && refusal(old)) return why = refusal(old), Outcome::kRefused;

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    // Appended piece by piece: GCC's -O3 takes "." + a string for an overlapping copy.
    temporary.assign(1, '.');
    temporary.append(leaf, 0, kTargetPart);
    temporary.append(".").append(std::to_string(getpid())).append("-");
    temporary.append(std::to_string(++g_serial)).append(".$$$");
    fd = openat(dir.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return why = std::strerror(errno), Outcome::kFailed;
  bool ok = WriteAll(fd, bytes);
  int e = errno;
  // A replaced file keeps its permission bits; a new one has those the mask gives.
  if (ok && replacing && fchmod(fd, old.st_mode & 0777) != 0) ok = false, e = errno;
  if (close(fd) != 0 && ok) ok = false, e = errno;
  struct stat now {};
  const char* refused = nullptr;
  // Looked at again: what came meanwhile is no more replaced than what was there.
  if (ok && fstatat(dir.fd, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) refused = refusal(now);
  if (ok && !refused && renameat(dir.fd, temporary.c_str(), dir.fd, leaf.c_str()) == 0) return Outcome::kWritten;
  if (ok && !refused) e = errno;
  unlinkat(dir.fd, temporary.c_str(), 0);
  if (refused) return why = refused, Outcome::kRefused;
  return why = std::strerror(e), Outcome::kFailed;
}

}  // namespace machine::inside_folder
