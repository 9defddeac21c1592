// TYPE chooses the engine program; MAKE hands it the current view and runs it
// while the shell waits.
#include <string>

#include "machine/dos.h"
#include "machine/run_program.h"
#include "shell/commands.h"
#include "shell/date_time.h"
#include "shell/launch/parameter_file.h"
#include "shell/message_box.h"
#include "shell/mouse_driver.h"
#include "shell/picker/file_picker.h"
#include "shell/screen.h"
#include "shell/state.h"

namespace shell {

void TypeCommand() {
  std::string previous = ShellState.TypeName;
  FilePicker(35, 5, "?-??????.EXE", ShellState.TypeName);
  if (ShellState.TypeName == "CANCEL") {
    ShellState.TypeName = previous;
    return;
  }
  if (FileExists(ShellState.TypeName + ".EXE")) {
    ShellState.FileName = "NEW";
    SetDateText();
    DrawInfoPanel();
    ClearArea(240, 35, 630, 326);
  } else {
    MessageBox("ERROR:", ShellState.TypeName + ".EXE not found.", kMessageTime_ms);
    ShellState.TypeName = previous;
  }
}

void MakeCommand() {
  if (ShellState.TypeName == "NONE") {
    MessageBox("ERROR:", "First select a type.", kMessageTime_ms);
    return;
  }
  ClockIcon();
  if (!WriteParameterFile()) {
    MessageBox("ERROR:", "Fractal.dat not saved.", kMessageTime_ms);
    DrawInfoPanel();
    return;
  }
  HideMouse();
  // A type brought in by a picture file could name a path: only programs of the
  // current directory run.
  bool ok = false;
  if (machine::dos::IsPlainName(ShellState.TypeName)) {
    machine::dos::RunResult run = machine::dos::RunProgram(ShellState.TypeName + ".EXE");
    // Esc ends a picture early with exit code 0: that is not a failure.
    ok = run.started && !run.signaled && run.exitCode == 0;
  }
  ShowMouse();
  if (!ok) MessageBox("ERROR:", ShellState.TypeName + ".EXE failed.", kMessageTime_ms);
  DrawInfoPanel();
}

}  // namespace shell
