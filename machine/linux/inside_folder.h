#pragma once
// Files that a script writes (its screenshot and vram lines): only inside the
// folder the program was started in. A script may come from anyone (a recording
// sent as a bug report), so its names are held to that folder: absolute or
// relative, they must lead into it without going up (..) and without passing
// through a link, and what they replace must be a regular file that is not
// read-only. The new file is
// written under a name of its own beside the target and renamed over it, so a
// second name of the old file (a hard link) keeps the old bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace machine::inside_folder {

// The folder, held open from the start so that its place cannot be changed under
// the writer. Closed on exec: no engine sees it.
struct Folder {
  int fd = -1;
  std::string path;  // as the system knows it, no link in it
};

// The current directory; false when it cannot be opened.
bool OpenCurrent(Folder& folder);

enum class Outcome {
  kWritten,
  kRefused,  // the name breaks the rule or cannot be had as given (a read-only file,
             // too long, a folder that is not there): `why` says how, nothing was written
  kFailed,   // the write itself failed (a full disk): `why` says so
};

Outcome Write(const Folder& folder, const std::string& name, const std::vector<uint8_t>& bytes, std::string& why);

// For the writers of each host: a temporary name is passed over when taken, and
// this many in a row means something is wrong; the target's part of a temporary
// name, which stays under the 255 bytes of a directory entry with the rest (at
// most 1 + 1 + 20 + 1 + 20 + 4 bytes).
constexpr int kNameAttempts = 100;
constexpr size_t kTargetPart = 200;

// The parts of a path between its separators, "." left out.
inline std::vector<std::string> PathParts(std::string_view path, std::string_view separators) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = std::min(path.find_first_of(separators, at), path.size());
    std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = end + 1;
  }
  return parts;
}

}  // namespace machine::inside_folder
