/*
 * Moves the screen between text and graphics mode, with GraphExit hooked in as the exit handler.
 * RefuseStart belongs before StartGraphics: once installed, GraphExit would clear the message from
 * the text screen.
 */
#include "shell/graphics_mode.h"

#include "machine/console.h"
#include "machine/graph.h"
#include "machine/runtime.h"

namespace shell {
namespace {

machine::runtime::ExitHandler g_savedExitProc = nullptr;

}  // namespace

void RefuseStart(std::string_view message) {
  machine::console::ClrScr();
  machine::console::TextColor(15);
  machine::console::GotoXY(20, 12);
  machine::console::WriteLn(message);
  machine::runtime::Halt(0);
}

void RegisterDriver() {
  if (machine::graph::RegisterBGIdriver(&machine::graph::EgaVgaDriver) >= 0) return;
  RefuseStart("Graphics board required - Program aborted.");
}

void StartGraphics() {
  namespace graph = machine::graph;
  // Text goes through the character output, onto the graphics screen.
  machine::console::SetDirectVideo(false);
  // A second call without GraphExit between would save GraphExit itself here.
  g_savedExitProc = machine::runtime::ExitProc;
  machine::runtime::ExitProc = GraphExit;
  int driver = graph::EGA, mode = graph::EGAHi;
  graph::InitGraph(driver, mode, " ");
  graph::ClearDevice();
}

void GraphExit() {
  // Put back first, so that a Halt after a direct call does not come here again.
  machine::runtime::ExitProc = g_savedExitProc;
  if (machine::graph::GraphicsActive()) {
    machine::graph::ClearDevice();
    machine::graph::CloseGraph();
  }
  machine::console::ClrScr();
}

}  // namespace shell
