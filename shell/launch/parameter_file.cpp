#include "shell/launch/parameter_file.h"

#include <string>

#include "shell/picker/number_text.h"
#include "shell/staged_file.h"
#include "shell/state.h"

namespace shell {

bool WriteParameterFile() {
  const ShellStateRecord& s = ShellState;
  std::string text;
  for (Real v : {s.XStart, s.XStop, s.YStart, s.YStop}) text += FormatReal(v, 23, -1) + "\r\n";
  text += std::to_string(s.Detail) + "\r\n";
  for (Real v : {s.XPivot, s.YPivot}) text += FormatReal(v, 23, -1) + "\r\n";
  // Written aside and put in place when complete: a full disk leaves no half a
  // parameter file for an engine to read. It lives for one run, and the engine
  // reads it from the page cache: it need not reach the disk first.
  StagedFile staged;
  StageFile(kParameterFileName, staged, false);
  PutText(staged, text);
  return FinishStaging(staged) && PutInPlace(staged);
}

}  // namespace shell
