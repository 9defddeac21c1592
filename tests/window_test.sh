#!/usr/bin/env bash
# Opens the real window under Xvfb, clicks EXIT with xdotool and expects the
# shell to end with exit code 0: the SDL path works end to end.
set -u
shell_bin="$1"
work=$(mktemp -d)
trap 'kill $wm_pid $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
for n in $(seq 90 140); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for i in $(seq 1 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; [ -e /tmp/.X11-unix/X${display#:} ] && break; sleep 0.05; done
# A window manager, as on a desktop: full screen is its business.
DISPLAY="$display" openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5
cd "$work"
DISPLAY="$display" "$shell_bin" &
shell_pid=$!
win=""
for i in $(seq 1 200); do
  win=$(DISPLAY="$display" xdotool search --name '^QUORVELIXAN$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  sleep 0.05
done
if [ -z "$win" ]; then echo "no window appeared"; kill $shell_pid; exit 1; fi
sleep 0.5
# F11 toggles full screen, and back.
DISPLAY="$display" xdotool mousemove --window "$win" 500 400 click 3
sleep 0.3
DISPLAY="$display" xdotool key F11
sleep 0.5
full=$(DISPLAY="$display" xdotool getwindowgeometry "$win" | awk '/Geometry/ {print $2}')
DISPLAY="$display" xdotool key F11
sleep 0.5
back=$(DISPLAY="$display" xdotool getwindowgeometry "$win" | awk '/Geometry/ {print $2}')
if [ "$full" != "1280x1024" ] || [ "$back" = "1280x1024" ]; then
  echo "F11 did not toggle full screen: $full, then $back"; kill $shell_pid; exit 1
fi
# The window shows 640 x 350 on a 4:3 area: EXIT's face centre (55, 43) lies at
# (55, 43 * 480 / 350) of that area, scaled to the window's size.
read -r w h < <(DISPLAY="$display" xdotool getwindowgeometry "$win" | awk '/Geometry/ {split($2,a,"x"); print a[1], a[2]}')
scale=$(awk -v w="$w" -v h="$h" 'BEGIN { s = w / 640; t = h / 480; print (s < t ? s : t) }')
x=$(awk -v w="$w" -v s="$scale" 'BEGIN { printf "%d", (w - 640 * s) / 2 + 55 * s }')
y=$(awk -v h="$h" -v s="$scale" 'BEGIN { printf "%d", (h - 480 * s) / 2 + 43 * 480 / 350 * s }')
DISPLAY="$display" xdotool mousemove --window "$win" "$x" "$y" sleep 0.3 click 1
for i in $(seq 1 100); do kill -0 $shell_pid 2>/dev/null || break; sleep 0.05; done
if kill -0 $shell_pid 2>/dev/null; then echo "the shell did not end after EXIT"; kill $shell_pid; exit 1; fi
wait $shell_pid
rc=$?
echo "exit code $rc"
[ "$rc" -eq 0 ]
