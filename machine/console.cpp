/*
 * Output takes one of two routes, chosen afresh on each call by OnGraphicsScreen(): glyphs drawn
 * into the adapter's active page, or bytes and escape sequences sent to stdout. Both routes share
 * the position and colour in c, but text written to the terminal does not advance c.column and
 * c.row; only graphics output and explicit positioning move them. Key reads poll the display,
 * since that is what feeds the keyboard buffer.
 */
#include "machine/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/adapter.h"
#include "machine/display.h"
#include "machine/fonts.h"
#include "machine/graph.h"
#include "machine/host.h"
#include "machine/keyboard.h"

namespace machine::console {
namespace {

struct ConsoleState {
  bool directVideo = true;
  int column = 1, row = 1;
  int color = 7;
};
ConsoleState c;

bool OnGraphicsScreen() { return !c.directVideo && graph::GraphicsActive(); }

bool TerminalIsTty() {
  static const bool tty = host::OutputIsTerminal();
  return tty;
}

void TerminalOut(std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// A colour set on the terminal is taken back when the program ends, however it ends.
void NormalColours() {
  TerminalOut("\x1b[0m");
  std::fflush(stdout);
}

int TerminalRows() {
  const int rows = host::TerminalRows();
  return rows > 0 ? rows : kRows;
}

auto& ActivePage() { return TheAdapter().pages[graph::GetActivePage()]; }

// The screen moves up one text row, as the character output does at the bottom.
void ScrollUp() {
  auto& page = ActivePage();
  // Source and destination overlap, hence memmove; the bottom text row is then blanked to colour
  // 0.
  std::memmove(&page[0][0], &page[kCellHeight_px][0], size_t(kScreenHeight_px - kCellHeight_px) * kScreenWidth_px);
  std::memset(&page[kScreenHeight_px - kCellHeight_px][0], 0, size_t(kCellHeight_px) * kScreenWidth_px);
}

void NextRow() {
  // The row is held at kRows after scrolling, which keeps DrawCell inside the page.
  if (++c.row > kRows) {
    ScrollUp();
    c.row = kRows;
  }
}

void DrawCell(uint8_t ch) {
  auto& page = ActivePage();
  const uint8_t* glyph = fonts::kGlyphs8x14[ch];
  int x0 = (c.column - 1) * kCellWidth_px, y0 = (c.row - 1) * kCellHeight_px;
  for (int r = 0; r < kCellHeight_px; ++r) {
    for (int b = 0; b < kCellWidth_px; ++b) {
      // Bit 7 is the leftmost pixel. Clear bits write 0, so a glyph fully replaces what the cell
      // held.
      page[y0 + r][x0 + b] = (glyph[r] & (0x80 >> b)) ? uint8_t(c.color & 15) : 0;
    }
  }
}

void GraphicsWrite(std::string_view text) {
  // Unsigned, so that codes above 127 index the glyph table correctly.
  for (unsigned char ch : text) {
    switch (ch) {
      case 7: break;  // the bell: the speaker is reserved for the program
      case 8:
        if (c.column > 1) --c.column;
        break;
      case 10: NextRow(); break;
      case 13: c.column = 1; break;
      default:
        DrawCell(ch);
        // The wrap comes right after column 80 is drawn, not before the next character, so filling
        // the last cell of row 25 scrolls at once.
        if (++c.column > kColumns) {
          c.column = 1;
          NextRow();
        }
    }
  }
  ScreenChanged();
}

}  // namespace

void SetDirectVideo(bool on) { c.directVideo = on; }

void GotoXY(int column, int row) {
  // A position outside the grid is ignored whole, leaving the cursor where it was.
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  c.column = column;
  c.row = row;
  if (!OnGraphicsScreen() && TerminalIsTty())
    TerminalOut("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void TextColor(int color) {
  c.color = color & 15;
  if (!OnGraphicsScreen() && TerminalIsTty()) {
    // ANSI numbers red and blue the other way round. Colour 12 is bright with low bits 4, which
    // maps to 1 and sends "1;31".
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // A static initialiser registers the reset once, and only if a colour is ever sent.
    static const bool registered = std::atexit(NormalColours) == 0;
    (void)registered;
    TerminalOut("\x1b[" + std::string(c.color >= 8 ? "1;" : "0;") + std::to_string(30 + kAnsi[c.color & 7]) + "m");
  }
}

void Write(std::string_view text) {
  if (OnGraphicsScreen()) return GraphicsWrite(text);
  TerminalOut(text);
}

void WriteGlyph(uint8_t ch) {
  if (!OnGraphicsScreen()) {
    std::fputc(ch, stdout);
    return;
  }
  DrawCell(ch);
  if (++c.column > kColumns) {
    c.column = 1;
    NextRow();
  }
  ScreenChanged();
}

void WriteLn(std::string_view text) {
  Write(text);
  // Line feed alone keeps the column here, so the return is needed too. After exactly 80
  // characters the cursor has already wrapped, and this moves it one row further.
  if (OnGraphicsScreen()) return GraphicsWrite("\r\n");
  TerminalOut("\n");
  std::fflush(stdout);
}

void ClrScr() {
  c.column = 1;
  c.row = 1;
  if (OnGraphicsScreen()) {
    // ActivePage() returns a reference to the array, so sizeof covers the whole page.
    std::memset(ActivePage(), 0, sizeof(ActivePage()));
    ScreenChanged();
    return;
  }
  // The terminal's text is scrolled up into its history rather than wiped: what
  // the user had there (a build's output, say) is not lost.
  if (TerminalIsTty()) TerminalOut("\x1b[0m\x1b[9999;1H" + std::string(size_t(TerminalRows()), '\n') + "\x1b[H");
  std::fflush(stdout);
}

void Delay(int ms) { display::Delay(ms); }
void Sound(int hz) { display::Tone(hz); }
void NoSound() { display::Silence(); }

bool KeyPressed() {
  // Polling first lets a loop that only tests for a key receive input.
  display::Poll();
  return keyboard::KeyWaiting();
}

uint8_t ReadKey() {
  while (!keyboard::KeyWaiting()) display::Poll();
  return keyboard::ReadByte();
}

}  // namespace machine::console
