#pragma once
// Names that Windows takes for what they spell. Private to the Windows machine.
#include <string_view>

namespace machine::names {

// False for a name that Windows would take for something else: a device (CON, PRN,
// AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension), a name ending in a
// dot or a blank (Windows strips them and opens another file), a stream (a colon)
// or a character no file name may hold.
bool IsOrdinaryFileName(std::string_view name);

}  // namespace machine::names
