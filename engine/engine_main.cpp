/*
 * Checks the parameters before the screen, so that a bad view is reported without attaching;
 * either failure ends with 1 before anything is drawn.
 */
#include "engine/engine_main.h"

#include <string>

#include "engine/draw_picture.h"
#include "engine/parameter_file.h"
#include "machine/adapter.h"
#include "machine/runtime.h"

namespace engine {

int EngineMain(SetKind set, Colouring colouring, const char* programName) {
  Parameters params;
  if (ReadOutcome r = ReadParameterFile(set, params); !r.ok) {
    machine::runtime::ReportError(std::string(programName) + ": " + r.error);
    return 1;
  }
  if (!machine::AttachInheritedAdapter()) {
    machine::runtime::ReportError(std::string(programName) +
                                  ": started without a shared screen; run it from the shell");
    return 1;
  }
  const Picture pic = PreparePicture(set, colouring, params);
  // The outcome is not looked at, so a picture stopped by Esc also returns 0.
  DrawPicture(pic, Method::kFast);
  return 0;
}

}  // namespace engine
