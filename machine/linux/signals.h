#pragma once
// The signals that ask a program to end (SIGTERM, SIGHUP, SIGQUIT, SIGINT): the
// shell ends on them as it does when its window is closed, with a running engine
// stopped and its placeholders removed. Private to machine/: installed by the
// display when it opens, looked at by the display's backends at every poll.
#include <sys/types.h>

namespace machine::signals {

// Puts back the dispositions the program was started with ignored (but for the
// ending signals, see below) and an inherited mask: SIGCHLD first. Called once at
// the start, before any child.
void PutBackDefaults();

// Catches the signals (those the program was started with ignored stay ignored);
// from then on they only mark the request. Installed before the window library
// starts, which then leaves them to us.
void InstallQuitSignals();

// Whether one of them has come.
bool QuitSignalled();

// A descriptor that turns readable once one has come, whichever thread took it:
// a wait that watches it ends at the request, not at its own timeout. -1 before
// InstallQuitSignals, or when no pipe could be had.
int QuitWakeFd();

// Asks a child and its group to end (SIGTERM, and SIGCONT should it be
// stopped), gives it a moment, then makes it (SIGKILL), and collects it and
// whatever it left (containment.h).
void StopChild(pid_t child);

// The wait status of a child ended by force, as SIGKILL's on Linux.
inline constexpr int kForcedEndStatus = 9;

// Waits until the child ends and gives its wait status; when a quit signal comes
// first, stops the child and answers -1.
int WaitForChildOrQuit(pid_t child);
// The same, but after limit_ms of real time (when not negative) answers -2 and
// leaves the child running.
int WaitForChildOrQuit(pid_t child, int limit_ms);

}  // namespace machine::signals
