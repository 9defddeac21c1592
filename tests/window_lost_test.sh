#!/usr/bin/env bash
# The display goes away (the X server ends) while the shell is busy, as the given
# case says: "engine", while an engine runs; "submenu", while SIZE's submenu is
# open. The shell must end as a quit signal ends it (exit code 0, the engine
# stopped, the submenu's placeholders removed), not by Xlib's fatal-error exit.
set -u
shell_bin="$1" engine_bin="$2" case="$3"
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
engine_pid=""
xvfb_on_exit '[ -n "$engine_pid" ] && kill -9 "$engine_pid" 2>/dev/null; rm -rf "$work"'
xvfb_start 1280x1024
cp "$engine_bin" "$work/F-OREVER.EXE"
cd "$work"
xvfb_shell "$work/terminal.txt" "$shell_bin" || exit 1
failed=0
if [ "$case" = engine ]; then
  xvfb_click "$win" $(xvfb_point TYPE)
  xvfb_click "$win" $(xvfb_point ROW)  # F-OREVER, the only entry
  xvfb_click "$win" $(xvfb_point ENTER)
  xvfb_click "$win" $(xvfb_point MAKE)
  engine_pid=$(xvfb_child_of "$shell_pid") || { echo "the engine is not running"; exit 1; }
else
  xvfb_click "$win" $(xvfb_point SIZE)  # SIZE: its five placeholders are made
  [ "$(ls ./*.QVX 2>/dev/null | wc -l)" -eq 5 ] || { echo "the submenu's placeholders: $(ls)"; exit 1; }
fi
kill "${_xvfb_pids[0]}"
if ! xvfb_ended $shell_pid; then echo "the shell did not end when its display went"; exit 1; fi
wait $shell_pid
rc=$?
[ "$rc" -eq 0 ] || { echo "exit status $rc: $(cat "$work/terminal.txt")"; failed=1; }
if [ -n "$engine_pid" ] && kill -0 "$engine_pid" 2>/dev/null; then echo "the engine was left running"; failed=1; fi
if ls ./*.QVX >/dev/null 2>&1; then echo "placeholders left: $(ls)"; failed=1; fi
if grep -q "XIO" "$work/terminal.txt"; then echo "Xlib ended the shell: $(cat "$work/terminal.txt")"; failed=1; fi
exit $failed
