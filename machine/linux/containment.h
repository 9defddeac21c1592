#pragma once
// Whatever an engine starts ends with its run, and with the shell however the
// shell ends. The engine runs in a process group of its own, and the shell is a
// child subreaper, so that the engine's orphans come back to it: at the run's end
// the group is killed and every child left is ended and collected. A small
// watcher, started with the first run and outside the shell, ends the running
// group and every process that still holds the shared screen once the shell is
// gone, even by SIGKILL. Private to machine/linux/.
#include <sys/types.h>

namespace machine::containment {

// Before the first engine starts: the watcher, then the subreaper. Later calls
// do nothing.
void Prepare();

// Just before the engine starts: the shell's children now are not the run's.
void BeforeRun();

// The engine has started as the leader of its own group.
void RunStarted(pid_t group);

// The engine has been collected: its group and whatever else it left are ended
// and collected.
void EndRun(pid_t group);

}  // namespace machine::containment
