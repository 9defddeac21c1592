// DETAIL sets the iteration limit that MAKE hands to the engines, picked from ten
// fixed limits in a submenu or typed into the picker's name box.
#include <cstdint>
#include <string>

#include "shell/commands.h"
#include "shell/message_box.h"
#include "shell/picker/file_picker.h"
#include "shell/picker/number_text.h"
#include "shell/picker/placeholder_menu.h"
#include "shell/screen.h"
#include "shell/state.h"

namespace shell {

void DetailCommand() {
  if (!CreateDetailPlaceholders()) return;
  std::string answer;
  FilePicker(35, 5, kPlaceholderPattern, answer);
  if (answer == "CANCEL") {
    DeleteDetailPlaceholders();
    return;
  }
  // The entries' leading zeros are harmless (096 is 96); a typed number keeps its
  // low 16 bits, negative values included.
  ShellState.Detail = LowWord(ParseInteger(answer).value);
  // No limit at all would leave the engines nothing to do: a text that is not a
  // number, or one whose low bits are 0, falls back to the start value.
  if (ShellState.Detail == 0) {
    ShellState.Detail = 48;
    MessageBox("NOTICE:", "Detail set to 48.", kMessageTime_ms);
  }
  DeleteDetailPlaceholders();
  DrawInfoPanel();
}

}  // namespace shell
