#pragma once
// The shell's one selection dialog: the entries of the current directory that
// match a pattern, by base name in sorted order, picked with the mouse or typed.
#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// Name is in and out: "CANCEL" when the user cancelled (or pressed ENTER with
// nothing chosen), a base name from the list, a typed name (up to 8 characters,
// upper case), or the empty text (typing abandoned with Esc, then ENTER).
// Returns with the mouse cursor hidden: one hide more than on entry.
void FilePicker(int16_t column, int16_t row, std::string_view pattern, std::string& name);

// Whether the named file in the current directory can be opened for reading.
bool FileExists(std::string_view name);

}  // namespace shell
