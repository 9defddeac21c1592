/*
 * Colours change first in ShellState.Palette and reach the display in a separate step, which also
 * sets the record's Size to 16.
 */
#include "shell/pictures/palette.h"

#include <algorithm>

#include "machine/graph.h"
#include "shell/state.h"

namespace shell {

void SetDefaultPalette() {
  std::copy(std::begin(kDefaultPalette), std::end(kDefaultPalette), ShellState.Palette.Colors);
}

void ApplyPalette() {
  ShellState.Palette.Size = 16;
  machine::graph::SetAllPalette(ShellState.Palette);
}

}  // namespace shell
