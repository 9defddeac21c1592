#pragma once
// Palette files (".PAL"): sixteen decimal numbers, one a line, the EGA colour
// values of entries 0 to 15. COLOR reads one into the Palette; nothing writes them.
#include <cstdint>

#include "machine/dos.h"

namespace shell {

// Reads the sixteen entries: white space before a number (empty lines too) is
// skipped, the rest of its line after it; an entry keeps the low 8 bits of its
// number; entries after the end of the file are 0. False when a number is malformed
// or the file cannot be read, and `entries` must not be used then.
bool ReadPaletteFile(machine::dos::TextFile& file, int8_t (&entries)[16]);

}  // namespace shell
