// TYPE chooses the engine program; MAKE hands it the current view and runs it
// while the shell waits.
#include <iterator>
#include <memory>
#include <string>

#include "machine/dos.h"
#include "machine/graph.h"
#include "machine/keyboard.h"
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
namespace {

namespace graph = machine::graph;

// What of the screen is the shell's while an engine has it: the palette
// registers, the pages shown and drawn on, everything outside the PictureArea, and
// the key buffer's counters. The engine may change only the PictureArea's pixels;
// whatever else it changes is put back, so that one misbehaving program cannot
// spoil the rest of the session.
struct Strip {
  int x1, y1, x2, y2;
};
constexpr Strip kOutside[] = {
    {0, 0, 639, kPictureTop - 1},
    {0, kPictureBottom + 1, 639, 349},
    {0, kPictureTop, kPictureLeft - 1, kPictureBottom},
    {kPictureRight + 1, kPictureTop, 639, kPictureBottom},
};

struct LentScreen {
  graph::PaletteType palette;
  std::unique_ptr<uint8_t[]> strips[std::size(kOutside)];
};

void KeepScreen(LentScreen& kept) {
  graph::GetPalette(kept.palette);
  for (size_t i = 0; i < std::size(kOutside); ++i) {
    const Strip& r = kOutside[i];
    kept.strips[i] = std::make_unique<uint8_t[]>(graph::ImageSize(r.x1, r.y1, r.x2, r.y2));
    graph::GetImage(r.x1, r.y1, r.x2, r.y2, kept.strips[i].get());
  }
}

void PutScreenBack(const LentScreen& kept) {
  graph::SetActivePage(0);
  graph::SetVisualPage(0);
  graph::SetAllPalette(kept.palette);
  for (size_t i = 0; i < std::size(kOutside); ++i)
    graph::PutImage(kOutside[i].x1, kOutside[i].y1, kept.strips[i].get(), graph::CopyPut);
  machine::keyboard::MendBuffer();
}

}  // namespace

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
  LentScreen kept;
  KeepScreen(kept);
  // A type brought in by a picture file could name a path: only programs of the
  // current directory run.
  bool ok = false;
  if (machine::dos::IsPlainName(ShellState.TypeName)) {
    machine::dos::RunResult run = machine::dos::RunProgram(ShellState.TypeName + ".EXE");
    // Esc ends a picture early with exit code 0: that is not a failure.
    ok = run.started && !run.signaled && run.exitCode == 0;
  }
  PutScreenBack(kept);
  ShowMouse();
  if (!ok) MessageBox("ERROR:", ShellState.TypeName + ".EXE failed.", kMessageTime_ms);
  DrawInfoPanel();
}

}  // namespace shell
