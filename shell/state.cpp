#include "shell/state.h"

namespace shell {

ShellStateRecord ShellState;

}  // namespace shell
