#!/usr/bin/env bash
# The host pointer is free: while ZOOM-IN confines the driver's cursor to the
# picture, the host pointer goes where it is moved, over the buttons and out of
# the window, and nothing pulls it back.
set -u
shell_bin="$1"
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
xvfb_on_exit 'rm -rf "$work"'
xvfb_start 1600x1200
cd "$work"
xvfb_shell /dev/null "$shell_bin" || exit 1
xvfb_click "$win" $(xvfb_point SIZE)
xvfb_click "$win" $(xvfb_point ROW 3)  # ZOOM-IN
xvfb_click "$win" $(xvfb_point ENTER)  # ENTER, let go at once: the first corner at the centre
failed=0
# Where the pointer is, some time after it was put at (x, y) of the screen.
expect_at() {
  xdotool mousemove "$1" "$2"
  sleep 0.6
  local at
  at=$(xdotool getmouselocation | sed -E 's/x:([0-9]+) y:([0-9]+).*/\1 \2/')
  [ "$at" = "$1 $2" ] || { echo "the pointer put at $1 $2 was moved to $at ($3)"; failed=1; }
}
read -r ox oy < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
read -r bx by < <(xvfb_page_to_window "$win" 55 200)
expect_at $((ox + bx)) $((oy + by)) "over the info panel, outside the driver's range"
expect_at 20 20 "outside the window"
read -r px py < <(xvfb_page_to_window "$win" 400 200)
expect_at $((ox + px)) $((oy + py)) "back on the picture"
xvfb_click "$win" 400 200     # the second corner ends ZOOM-IN
kill -0 $shell_pid 2>/dev/null || { echo "the shell ended"; failed=1; }
exit $failed
