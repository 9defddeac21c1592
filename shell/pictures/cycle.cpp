#include "shell/pictures/cycle.h"

#include "machine/console.h"
#include "shell/commands.h"
#include "shell/message_box.h"
#include "shell/pictures/palette.h"

namespace shell {

void CycleArrangement(const int8_t (&saved)[12], int step, PaletteRecord& palette) {
  int j = step % 11;
  for (int i = 1; i <= 11; ++i) {
    int k = i + j;
    if (k > 11) k -= 11;
    palette.Colors[i] = saved[k];
  }
}

void CycleCommand() {
  MessageBox("NOTE:", "Press ANY KEY to stop.", kMessageTime_ms);
  int8_t saved[12] = {};
  PaletteRecord& palette = ShellState.Palette;
  for (int i = 1; i <= 11; ++i) saved[i] = palette.Colors[i];
  // The shell's own entries come back, also after a palette file made them black.
  for (int i : {0, 12, 13, 14, 15}) palette.Colors[i] = kDefaultPalette[i];
  int16_t j = 0;
  do {
    if (j == 11) j = 0;
    CycleArrangement(saved, j, palette);
    ++j;
    ApplyPalette();
    machine::console::Delay(kCycleStep_ms);
  } while (!machine::console::KeyPressed());
  // The key that stopped it is not meant for anyone else; a key of two codes
  // leaves its second.
  machine::console::ReadKey();
}

}  // namespace shell
