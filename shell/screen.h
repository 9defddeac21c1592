#pragma once
// The main screen and the small widgets the commands use. All draw on page 0.

namespace shell {

void ShowMainScreen();   // start-up: drawn on the hidden page 0, then shown at once
void DrawMainScreen();
void SunkenFrame(int x1, int y1, int x2, int y2);
void DrawMenu();
void DrawButton(int x, int y);
void PressButton(int x, int y);   // the click feedback; hides the cursor meanwhile
void DrawInfoPanel();             // the ShellState in the InfoPanel; hides the cursor meanwhile
void DrawTitleBanner();
void ClearArea(int x1, int y1, int x2, int y2);  // inclusive corners, to colour 0
void DiskIcon();                  // over the InfoPanel while LOAD and SAVE work
void ClockIcon();                 // over the InfoPanel while EXPORT and MAKE work

// The two lines of the maker's notice under the banner, 32 characters each.
extern const char* const kNoticeLines[2];

}  // namespace shell
