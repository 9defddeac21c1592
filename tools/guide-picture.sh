#!/usr/bin/env bash
# Makes docs/window.png, the user's guide's picture: the real window at its
# default size under Xvfb with a window manager, after TYPE M-CYCLIC, KEYBOARD's
# whole-set view, DETAIL 192 and MAKE.
#   tools/guide-picture.sh BUILD-DIR      (a build with the tests, for window_look)
set -eu
build=$(readlink -f "$1")
export QV_WINDOW_LOOK="$build/tests/window_look"
cd "$(dirname "$0")/.."
out="$PWD/docs/window.png"
source tests/xvfb.sh
work=$(mktemp -d)
xvfb_on_exit 'rm -rf "$work"'
xvfb_start 1600x1200 wm
cp "$build"/bin/?-??????.EXE palettes/*.PAL "$work/"
cd "$work"
"$build/bin/shell" >/dev/null 2>&1 &
shell_pid=$!
xvfb_on_exit 'kill $shell_pid 2>/dev/null'
win=$(xvfb_window)
sleep 0.5
answer() { xvfb_click "$win" 327 104; xdotool type --delay 30 "$1"; xdotool key Return; xvfb_click "$win" 425 111; }
xvfb_click "$win" 55 123; answer m-cyclic                  # TYPE
xvfb_click "$win" 155 83; xvfb_click "$win" 327 132         # SIZE, KEYBOARD
xvfb_click "$win" 425 111
for v in -2.1 0.9 -1.5 1.5; do xdotool type --delay 30 -- "$v"; xdotool key Return; done
xdotool key Escape Escape
xvfb_settle "$win"
xvfb_click "$win" 155 103; answer 192                       # DETAIL
xvfb_click "$win" 155 123                                   # MAKE, until the picture is done
xvfb_move "$win" 150 120                                    # the hand over MAKE
xvfb_grab "$win" "$out"
echo "wrote $out"
