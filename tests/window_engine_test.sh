#!/usr/bin/env bash
# The real window under Xvfb: TYPE and MAKE with an engine that never ends, then
# the window is closed while it runs. The engine must be stopped and the shell
# must end as EXIT does, with exit code 0.
set -u
shell_bin="$1" engine_bin="$2" close_bin="$3"
work=$(mktemp -d)
engine_pid=""
cleanup() {
  [ -n "$engine_pid" ] && kill -9 "$engine_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for n in $(seq 141 199); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for i in $(seq 1 100); do [ -e /tmp/.X11-unix/X${display#:} ] && break; sleep 0.05; done
export DISPLAY="$display"
cp "$engine_bin" "$work/F-OREVER.EXE"
cd "$work"
"$shell_bin" &
shell_pid=$!
win=""
for i in $(seq 1 200); do
  win=$(xdotool search --name '^QUORVELIXAN$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.05
done
[ -n "$win" ] || { echo "no window"; kill $shell_pid; exit 1; }
sleep 0.5
read -r w h < <(xdotool getwindowgeometry "$win" | awk '/Geometry/ {split($2,a,"x"); print a[1], a[2]}')
# Clicks a point of the 640 x 350 screen inside the window's 4:3 area.
click() {
  local x y
  x=$(awk -v w="$w" -v h="$h" -v px="$1" 'BEGIN { s = w / 640; t = h / 480; if (t < s) s = t; printf "%d", (w - 640 * s) / 2 + (px + 0.5) * s }')
  y=$(awk -v w="$w" -v h="$h" -v py="$2" 'BEGIN { s = w / 640; t = h / 480; if (t < s) s = t; printf "%d", (h - 480 * s) / 2 + (py + 0.5) * 480 / 350 * s }')
  xdotool mousemove --window "$win" "$x" "$y" sleep 0.15 click 1 sleep 0.3
}
click 55 123      # TYPE
click 327 104     # the picker's name box
xdotool type --delay 30 "f-orever"; xdotool key Return; sleep 0.3
click 425 111     # ENTER
click 155 123     # MAKE
sleep 1
engine_pid=$(pgrep -P "$shell_pid" | head -n 1)
[ -n "$engine_pid" ] || { echo "the engine is not running"; kill -9 $shell_pid; exit 1; }
"$close_bin" "$win"
for i in $(seq 1 100); do kill -0 $shell_pid 2>/dev/null || break; sleep 0.05; done
if kill -0 $shell_pid 2>/dev/null; then echo "the shell did not end when its window was closed"; kill -9 $shell_pid; exit 1; fi
wait $shell_pid
rc=$?
if kill -0 "$engine_pid" 2>/dev/null; then echo "the engine was left running"; exit 1; fi
echo "exit code $rc"
[ "$rc" -eq 0 ]
