#!/usr/bin/env bash
# The display goes away while an engine runs (the X server ends): the shell ends
# as a SIGTERM ends it, the engine is stopped, and Xlib's own fatal-error text is
# not what the user is left with.
set -u
shell_bin="$1" engine_bin="$2"
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
engine_pid=""
xvfb_on_exit '[ -n "$engine_pid" ] && kill -9 "$engine_pid" 2>/dev/null; rm -rf "$work"'
xvfb_start 1280x1024
cp "$engine_bin" "$work/F-OREVER.EXE"
cd "$work"
"$shell_bin" >"$work/terminal.txt" 2>&1 &
shell_pid=$!
xvfb_on_exit 'kill -9 $shell_pid 2>/dev/null'
win=$(xvfb_window) || exit 1
sleep 0.5
xvfb_click "$win" 55 123      # TYPE
xvfb_click "$win" 327 132     # F-OREVER, the only entry
xvfb_click "$win" 425 111     # ENTER
xvfb_click "$win" 155 123     # MAKE
sleep 1
engine_pid=$(pgrep -P "$shell_pid" | head -n 1)
[ -n "$engine_pid" ] || { echo "the engine is not running"; exit 1; }
kill "${_xvfb_pids[0]}"
for i in $(seq 1 100); do kill -0 $shell_pid 2>/dev/null || break; sleep 0.05; done
if kill -0 $shell_pid 2>/dev/null; then echo "the shell did not end when its display went"; exit 1; fi
wait $shell_pid
rc=$?
failed=0
if kill -0 "$engine_pid" 2>/dev/null; then echo "the engine was left running"; failed=1; fi
if grep -q "XIO" "$work/terminal.txt"; then echo "Xlib ended the shell: $(cat "$work/terminal.txt")"; failed=1; fi
# Ended by SIGTERM's own path: the signal, or the exit code a handler of it gives.
echo "exit status $rc"
exit $failed
