#pragma once
// The main screen and the small widgets the commands use. All draw on page 0.
#include <array>
#include <string>

#include "shell/state.h"

namespace shell {

void ShowMainScreen();  // start-up: drawn on the hidden page 0, then shown at once
void DrawMainScreen();
void SunkenFrame(int x1, int y1, int x2, int y2);
void DrawMenu();
void DrawButton(int x, int y);

// The top left corner of main button 1 (EXIT) to 10 (MAKE): two columns of five,
// 1 to 5 on the left. A button's frame runs from there to x + 90, y + 15; a click
// counts strictly inside it.
struct ButtonOrigin {
  int x, y;
};
constexpr int kButtonWidth = 90, kButtonHeight = 15;
constexpr ButtonOrigin MenuButton(int number) {
  return ButtonOrigin{number <= 5 ? 10 : 110, 15 + 20 * ((number - 1) % 5 + 1)};
}
void PressButton(int x, int y);  // the click feedback; hides the cursor meanwhile
void DrawInfoPanel();            // the ShellState in the InfoPanel; hides the cursor meanwhile

// The InfoPanel's eleven lines, each a label and its value, at text column 3 of
// rows 13 to 23. The SIZE tools show their live values on the rows of the view
// lines, and the description file of EXPORT holds the same lines.
enum PanelLine {
  kFileLine,
  kDateLine,
  kTypeLine,
  kColorLine,
  kDetailLine,
  kXStartLine,
  kXStopLine,
  kYStartLine,
  kYStopLine,
  kXPivotLine,
  kYPivotLine,
  kPanelLines
};
struct PanelLabel {
  int row;
  const char* label;
};
constexpr int kPanelColumn = 3;
constexpr PanelLabel kPanel[kPanelLines] = {
    {13, "File ----- "}, {14, "Date ----- "}, {15, "Type ----- "}, {16, "Color ---- "},
    {17, "Detail --- "}, {18, "X start -- "}, {19, "X stop --- "}, {20, "Y start -- "},
    {21, "Y stop --- "}, {22, "X pivot -- "}, {23, "Y pivot -- "},
};
// The lines as the panel shows the state.
std::array<std::string, kPanelLines> PanelTexts(const ShellStateRecord& state);
void DrawTitleBanner();
void ClearArea(int x1, int y1, int x2, int y2);  // inclusive corners, to colour 0
void DiskIcon();                                 // over the InfoPanel while LOAD and SAVE work
void ClockIcon();                                // over the InfoPanel while EXPORT and MAKE work

// The two lines of the maker's notice under the banner, 32 characters each.
extern const char* const kNoticeLines[2];

}  // namespace shell
