// The palette file reader on any bytes.
#include <algorithm>
#include <cstdlib>

#include "shell/pictures/palette_file.h"
#include "tests/fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::MemoryFile f(data, size);
  if (!f.ok) return 0;
  int8_t entries[16];
  // Each entry starts with a known value, so the reader is handed initialised memory whatever the
  // file makes it change.
  std::fill(std::begin(entries), std::end(entries), int8_t(77));
  shell::ReadPaletteFile(f.text, entries);
  return 0;
}
