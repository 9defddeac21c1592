#!/usr/bin/env bash
# The real window under Xvfb: TYPE and MAKE with an engine that never ends, then
# the window is closed while it runs. The engine must be stopped and the shell
# must end as EXIT does, with exit code 0.
set -u
shell_bin="$1" engine_bin="$2" close_bin="$3"
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
engine_pid=""
xvfb_on_exit '[ -n "$engine_pid" ] && kill -9 "$engine_pid" 2>/dev/null; rm -rf "$work"'
xvfb_start 1280x1024
cp "$engine_bin" "$work/F-OREVER.EXE"
cd "$work"
xvfb_shell - "$shell_bin" || exit 1
xvfb_click "$win" $(xvfb_point TYPE)
xvfb_click "$win" $(xvfb_point NAME_BOX)  # the picker's name box
xdotool type --delay 30 "f-orever"; xdotool key Return
xvfb_click "$win" $(xvfb_point ENTER)
xvfb_click "$win" $(xvfb_point MAKE)
engine_pid=$(xvfb_child_of "$shell_pid") || { echo "the engine is not running"; exit 1; }
"$close_bin" "$win"
if ! xvfb_ended $shell_pid; then echo "the shell did not end when its window was closed"; exit 1; fi
wait $shell_pid
rc=$?
if kill -0 "$engine_pid" 2>/dev/null; then echo "the engine was left running"; exit 1; fi
echo "exit code $rc"
[ "$rc" -eq 0 ]
