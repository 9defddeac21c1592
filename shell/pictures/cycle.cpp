// CYCLE: the colours of entries 1 to 11 rotate one place every 250 ms until a key
// is pressed, so the bands of the picture seem to flow. No pixel is touched.
#include <cstdint>

#include "machine/console.h"
#include "shell/commands.h"
#include "shell/message_box.h"
#include "shell/pictures/palette.h"
#include "shell/state.h"

namespace shell {

namespace {
constexpr int kCycleStep_ms = 250;
}  // namespace

void CycleCommand() {
  MessageBox("NOTE:", "Press ANY KEY to stop.", kMessageTime_ms);
  PaletteRecord& palette = ShellState.Palette;
  int8_t saved[12] = {};  // the colours of entries 1 to 11 as CYCLE found them
  for (int i = 1; i <= 11; ++i) saved[i] = palette.Colors[i];
  // The shell's own entries come back, also after a palette file made them black.
  for (int i : {0, 12, 13, 14, 15}) palette.Colors[i] = kDefaultPalette[i];
  // Step j shows in entry i the saved colour ((i - 1 + j) mod 11) + 1: every colour
  // moves one entry down, and entry 1's goes round to entry 11.
  int16_t j = 0;
  do {
    if (j == 11) j = 0;
    for (int i = 1; i <= 11; ++i) {
      int k = i + j;
      if (k > 11) k -= 11;
      palette.Colors[i] = saved[k];
    }
    ++j;
    ApplyPalette();
    machine::console::Delay(kCycleStep_ms);
  } while (!machine::console::KeyPressed());
  // The key that stopped it is meant for nobody else; a key of two codes leaves
  // its second in the buffer.
  machine::console::ReadKey();
}

}  // namespace shell
