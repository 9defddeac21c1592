#pragma once
// How many processors this process may run on. Called by the engine's column loop
// to size its workers. The Linux machine reads the process's affinity mask, so an
// engine pinned with taskset or held to a few CPUs by its container counts only
// those; the page, which runs the engines on its one thread, says 1.

namespace machine {

// At least 1.
int ProcessorsForThisProcess();

}  // namespace machine
