#pragma once
// The ten commands of the main menu, by button number. Each reads and changes the
// ShellState directly; a command that changed what the InfoPanel shows redraws it.

namespace shell {

void ExitCommand();    // 1
void LoadCommand();    // 2
void SaveCommand();    // 3
void ExportCommand();  // 4
void TypeCommand();    // 5
void CycleCommand();   // 6
void ColorCommand();   // 7
void SizeCommand();    // 8
void DetailCommand();  // 9
void MakeCommand();    // 10

// Start-up and the main loop: never returns.
[[noreturn]] void RunShell();

}  // namespace shell
