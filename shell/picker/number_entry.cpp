#include "machine/console.h"
#include "shell/picker/number_text.h"

namespace shell {

void NumberEntry(int column, int row, std::string& text) {
  namespace console = machine::console;
  // Position 1 is the sign slot; positions 2 to 11 take the typed characters, and
  // a twelfth position ends the entry.
  uint8_t pos[13];
  for (uint8_t& p : pos) p = ' ';
  int n = 0;
  for (;;) {
    for (int i = 1; i <= 11; ++i) {
      console::GotoXY(column + i, row);
      console::WriteGlyph(pos[i]);
      console::GotoXY(column + i + 1, row);
      console::WriteGlyph(' ');
    }
    uint8_t ch = console::ReadKey();
    pos[++n] = ch;
    if (n == 1 && ch != '-') {
      // The first key, unless it is the minus sign, goes behind the sign slot.
      pos[1] = ' ';
      n = 2;
      pos[2] = ch;
    }
    if (pos[n] == 27) {
      text = "CANCEL";
      return;
    }
    if (pos[n] == 8) {
      pos[n--] = ' ';  // the backspace itself goes
      pos[n--] = ' ';  // and the character before it
    }
    if (pos[n] == 13 || n == 12) break;
  }
  text.assign(reinterpret_cast<const char*>(pos + 1), size_t(n - 1));
}

}  // namespace shell
