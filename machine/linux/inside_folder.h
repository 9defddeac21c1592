#pragma once
// Files that a script writes (its screenshot and vram lines): only inside the
// folder the program was started in. A script may come from anyone (a recording
// sent as a bug report), so its names are held to that folder: absolute or
// relative, they must lead into it without going up (..) and without passing
// through a link, and what they replace must be a regular file that is not
// read-only. The new file is
// written under a name of its own beside the target and renamed over it, so a
// second name of the old file (a hard link) keeps the old bytes.
#include <cstdint>
#include <string>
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

}  // namespace machine::inside_folder
