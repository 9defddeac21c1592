// The picture file reader on any bytes: the header, then the pixel block.
#include <cmath>
#include <cstdlib>

#include "shell/pictures/picture_file.h"
#include "tests/fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::MemoryFile f(data, size);
  if (!f.ok) return 0;
  shell::ShellStateRecord state;
  if (shell::ReadPictureHeader(f.text, state)) {
    for (const std::string* t : {&state.FileName, &state.TypeName, &state.DateText})
      if (t->size() > shell::kMaxText) std::abort();
    for (double v : {state.XStart, state.XStop, state.XPivot, state.YStart, state.YStop, state.YPivot})
      if (!std::isfinite(v)) std::abort();
    std::vector<uint8_t> pixels;
    shell::ReadPicturePixels(f.text, pixels);
    if (pixels.size() != shell::kPicturePixels) std::abort();
  } else if (state.FileName != "NONE" || state.Detail != 48) {
    std::abort();  // a damaged header leaves the record as it was
  }
  return 0;
}
