// COLOR recolours the picture and the shell from a palette file, without redrawing.
#include "shell/pictures/palette_file.h"

#include <algorithm>
#include <string>

#include "shell/commands.h"
#include "shell/message_box.h"
#include "shell/picker/file_picker.h"
#include "shell/picker/number_text.h"
#include "shell/pictures/palette.h"
#include "shell/screen.h"
#include "shell/state.h"

namespace shell {

namespace {
// Sixteen lines of at most 255 characters and their line ends: what lies beyond
// is never read, however large or endless the file. A file that has not given its
// sixteen numbers by then is damaged; one that truly ends early is not.
constexpr uint64_t kPaletteLimit = 16 * (255 + 2);
}  // namespace

bool ReadPaletteFile(machine::dos::TextFile& file, int8_t (&entries)[16]) {
  machine::dos::LimitText(file, kPaletteLimit);
  for (int8_t& entry : entries) {
    int32_t value = ReadInteger(file);  // 0 once the file has ended
    // More than sixteen lines of a palette can hold, and the number not yet whole.
    if (file.cut) return false;
    SkipLineBeforeEndMark(file);
    entry = LowByte(value);
  }
  return file.error == 0;
}

void ColorCommand() {
  const std::string previousName = ShellState.ColorName;
  FilePicker(35, 5, "*.PAL", ShellState.ColorName);
  const std::string name = ShellState.ColorName;
  if (name == "CANCEL") {
    ShellState.ColorName = previousName;
    return;
  }
  if (!FileExists(name + ".PAL")) {
    MessageBox("ERROR:", name + ".PAL not found.", kMessageTime_ms);
    ShellState.ColorName = previousName;
    return;
  }
  // All sixteen numbers are read and checked before the Palette takes any of them.
  machine::dos::TextFile file;
  int8_t entries[16] = {};
  bool ok = machine::dos::OpenText(name + ".PAL", file) == 0 && ReadPaletteFile(file, entries);
  machine::dos::CloseText(file);
  if (!ok) {
    MessageBox("ERROR:", name + ".PAL is damaged.", kMessageTime_ms);
    ShellState.ColorName = previousName;
    return;
  }
  std::copy(std::begin(entries), std::end(entries), ShellState.Palette.Colors);
  ApplyPalette();
  DrawInfoPanel();
}

}  // namespace shell
