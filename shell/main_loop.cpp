/*
 * Brings the program up, then loops for good: it waits for a left release, finds the menu button
 * under the cursor, animates it and calls the command at that index. The starting view and names
 * go into ShellState before the first screen is drawn. The driver and mouse checks come before
 * StartGraphics because their refusals are written on the text screen.
 */
#include "machine/runtime.h"
#include "shell/commands.h"
#include "shell/date_time.h"
#include "shell/graphics_mode.h"
#include "shell/mouse_driver.h"
#include "shell/pictures/palette.h"
#include "shell/screen.h"
#include "shell/state.h"

namespace shell {
namespace {

using Command = void (*)();
// Slot 0 holds no function, so a button number indexes the table directly; ButtonAt's 0 must be
// caught before the call.
constexpr Command kCommands[11] = {nullptr,      ExitCommand,  LoadCommand, SaveCommand,   ExportCommand, TypeCommand,
                                   CycleCommand, ColorCommand, SizeCommand, DetailCommand, MakeCommand};

// The button whose face's inside holds the point: 1 to 10, or 0 for none.
int ButtonAt(int x, int y) {
  for (int n = 1; n <= 10; ++n) {
    const ButtonOrigin b = MenuButton(n);
    if (b.x < x && x < b.x + kButtonWidth && b.y < y && y < b.y + kButtonHeight) return n;
  }
  return 0;
}

}  // namespace

void ExitCommand() {
  GraphExit();
  machine::runtime::Halt(0);
}

void RunShell() {
  machine::runtime::InstallOutOfMemoryStop();
  RegisterDriver();
  RequireMouse();
  SetDateText();
  ShellState.FileName = "NONE";
  ShellState.ColorName = "DEFAULT";
  ShellState.TypeName = "NONE";
  ShellState.XStart = -5.0;
  ShellState.XStop = 5.0;
  ShellState.XPivot = 0.0;
  ShellState.YStart = -5.0;
  ShellState.YStop = 5.0;
  ShellState.YPivot = 0.0;
  ShellState.Detail = 48;
  StartGraphics();
  SetDefaultPalette();
  ApplyPalette();
  ShowMainScreen();
  SetMousePos(105, 85);
  for (;;) {
    // Set anew each round, so a range or cursor shape left by a command does not carry over.
    SetXRange(0, 639);
    SetYRange(0, 349);
    HandCursor();
    ShowMouse();
    MouseEvent event;
    do {
      ShowTime(12);
      GetButtonRelease(kLeftButton, event);
    } while (event.Count == 0);
    // The button is chosen by where the cursor is now.
    GetMouseState(event);
    int x = event.X;
    GetMouseState(event);
    int y = event.Y;
    int button = ButtonAt(x, y);
    if (button == 0) continue;
    PressButton(MenuButton(button).x, MenuButton(button).y);
    kCommands[button]();
  }
}

}  // namespace shell
