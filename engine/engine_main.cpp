#include "engine/engine_main.h"

#include <cstdio>

#include "engine/draw_picture.h"
#include "engine/parameter_file.h"
#include "machine/adapter.h"

namespace engine {

int EngineMain(SetKind set, Colouring colouring, const char* programName) {
  Parameters params;
  if (ReadOutcome r = ReadParameterFile(set, params); !r.ok) {
    std::fprintf(stderr, "%s: %s\n", programName, r.error.c_str());
    return 1;
  }
  if (!machine::AttachInheritedAdapter()) {
    std::fprintf(stderr, "%s: started without a shared screen; run it from the shell\n", programName);
    return 1;
  }
  const Picture pic = PreparePicture(set, colouring, params);
  DrawPicture(pic, Method::kFast);
  return 0;
}

}  // namespace engine
