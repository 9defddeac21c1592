// Commands of this subsystem whose work has not been built yet: their buttons
// animate and do nothing.
#include "shell/commands.h"

namespace shell {

void TypeCommand() {}
void MakeCommand() {}

}  // namespace shell
