// EXPORT writes the PictureArea as NAME.PCX and the view that made it as NAME.DAT.
#include "shell/pictures/export.h"

#include <string>

#include "shell/commands.h"
#include "shell/message_box.h"
#include "shell/mouse_driver.h"
#include "shell/picker/file_picker.h"
#include "shell/picker/number_text.h"
#include "shell/pictures/pcx_writer.h"
#include "shell/screen.h"
#include "shell/state.h"

namespace shell {

bool WriteDescription(std::string_view exportName, StagedFile& file) {
  const std::string name(exportName);
  // A title, the name of the picture beside it, then the InfoPanel's lines.
  std::string text = "QUORVELIXAN\r\n-----------\r\nPCX file - " + name + ".PCX\r\n";
  // A name with a line end or the end-of-file mark would break its line: such a
  // description, and so its picture, is not written at all.
  bool fits = FitsOnOneLine(name);
  for (const std::string& line : PanelTexts(ShellState)) {
    fits = fits && FitsOnOneLine(line);
    text += line + "\r\n";
  }
  if (!fits) return false;
  StageFile(name + ".DAT", file);
  PutText(file, text);
  return FinishStaging(file);
}

void ExportCommand() {
  if (ShellState.TypeName == "NONE") {
    MessageBox("ERROR:", "First build a fractal.", kMessageTime_ms);
    return;
  }
  std::string name;
  FilePicker(35, 5, "*.PCX", name);
  // An empty answer (typing abandoned) would make files without a base name.
  if (name == "CANCEL" || name.empty()) return;
  HideMouse();
  ClockIcon();
  std::string palette(16, '\0');
  for (int k = 0; k < 16; ++k) palette[size_t(k)] = char(ShellState.Palette.Colors[k]);
  // Both files are complete before either replaces its old one, so a failure leaves
  // the previous pair as it was, the description still matching its picture. The
  // picture goes in first: should only the description then fail to go in, the new
  // picture is kept and the message names the description.
  std::string failed;
  StagedFile description, picture;
  if (!WriteDescription(name, description)) {
    failed = name + ".DAT";
  } else if (!WritePcxFile(240, 35, kPictureWidth - 1, kPictureHeight - 1, name + ".PCX", palette, picture) ||
             !PutInPlace(picture)) {
    DiscardStaged(description);
    failed = name + ".PCX";
  } else if (!PutInPlace(description)) {
    failed = name + ".DAT";
  }
  if (!failed.empty()) MessageBox("ERROR:", failed + " not saved.", kMessageTime_ms);
  DrawInfoPanel();
  ShowMouse();
}

}  // namespace shell
