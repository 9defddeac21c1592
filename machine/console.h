#pragma once
// The console: text output on an 80 x 25 grid of 8 x 14 cells over the graphics
// screen (glyph in the text colour, the rest of the cell colour 0), or on the
// terminal while no graphics mode is on; a millisecond delay; the speaker; and
// the keyboard's key-waiting test and character read. The page's terminal is the
// text area it shows in place of the canvas while no graphics mode is on.
#include <cstdint>
#include <string_view>

namespace machine::console {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCellWidth_px = 8;
constexpr int kCellHeight_px = 14;

// With direct video writes on, text goes to the text screen even in graphics mode;
// switched off, it goes through the character output onto the graphics screen.
void SetDirectVideo(bool on);

void GotoXY(int column, int row);  // both counted from 1
void TextColor(int color);
void Write(std::string_view text);  // 7 bell, 8 back, 10 line feed, 13 return; others are glyphs
void WriteLn(std::string_view text = {});
void WriteGlyph(uint8_t ch);  // the glyph of any code, control codes included
void ClrScr();                // the text screen cleared, cursor home

void Delay(int ms);
void Sound(int hz);
void NoSound();

bool KeyPressed();
uint8_t ReadKey();  // waits; an extended key gives 0, then its scan code

}  // namespace machine::console
