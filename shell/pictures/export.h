#pragma once
// EXPORT: the picture as a PCX image with a description file beside it.
#include <string_view>

#include "shell/staged_file.h"

namespace shell {

// The fourteen CR LF lines of the description file NAME.DAT: a heading naming
// NAME.PCX, then the ShellState as the InfoPanel lists it. Staged under a temporary
// name and finished; the caller puts it in place. False when writing failed, or,
// with nothing written, when one of the lines would hold a line end or the
// end-of-file mark (from a name picked in the folder).
bool WriteDescription(std::string_view exportName, StagedFile& file);

}  // namespace shell
