#include "shell/launch/parameter_file.h"

#include <string>

#include "machine/dos.h"
#include "shell/picker/number_text.h"
#include "shell/state.h"

namespace shell {

bool WriteParameterFile() {
  namespace dos = machine::dos;
  const ShellStateRecord& s = ShellState;
  std::string text;
  for (Real v : {s.XStart, s.XStop, s.YStart, s.YStop}) text += FormatReal(v, 23, -1) + "\r\n";
  text += std::to_string(s.Detail) + "\r\n";
  for (Real v : {s.XPivot, s.YPivot}) text += FormatReal(v, 23, -1) + "\r\n";
  dos::File f;
  if (dos::Create(kParameterFileName, f) != 0) return false;
  int e = dos::Write(f, text.data(), text.size());
  int c = dos::Close(f);
  return e == 0 && c == 0;
}

}  // namespace shell
