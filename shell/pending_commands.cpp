// Commands whose work has not been built yet: their buttons animate and do nothing.
#include "shell/commands.h"

namespace shell {

void LoadCommand() {}
void SaveCommand() {}
void ExportCommand() {}
void TypeCommand() {}
void CycleCommand() {}
void ColorCommand() {}
void SizeCommand() {}
void DetailCommand() {}
void MakeCommand() {}

}  // namespace shell
