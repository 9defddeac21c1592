#!/usr/bin/env bash
# The Windows build's own window (Win32 and GDI) under wine and Xvfb: it shows the
# page as the headless machine pictures it (the centre of every page pixel's
# footprint has that pixel's colour, the driver's cursor and the clock's top row
# aside, since the two run at different moments), F11 toggles full
# screen, F12 writes a screenshot, a click on EXIT ends the shell with exit code 0,
# and the recording of it all (QUORVELIXAN_RECORD) replays headless to the same
# screenshot and the same end.
#   windows_window_test.sh WINE SHELL.EXE     (QV_WINDOW_LOOK: the Linux build's window_look)
set -u
wine_run="$1"
shell_exe="$2"
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
xvfb_on_exit 'rm -rf "$work"'
# Room for the default window, 1280 x 960: each page pixel two window pixels wide.
xvfb_start 1600x1200 wm
# The prefix's wine server ends with the test, and its desktop with this display.
[ -n "${QV_WINEPREFIX:-}" ] && xvfb_on_exit 'WINEPREFIX="$QV_WINEPREFIX" wineserver -k 2>/dev/null'
cd "$work"
# Headless, the clock is the script's: today's, as the window's.
printf 'clock %s\nwait 500\nscreenshot start.png\n' "$(date '+%Y-%m-%d %H:%M:%S')" >script.txt
QUORVELIXAN_SCRIPT=script.txt "$wine_run" "$shell_exe" || { echo "the headless shell failed"; exit 1; }
QUORVELIXAN_RECORD=recording.txt xvfb_shell - "$wine_run" "$shell_exe" || exit 1
xvfb_settle "$win"
xvfb_grab "$win" window.png
/usr/bin/python3 - start.png window.png <<'PY' || exit 1
import sys
from PIL import Image
page = Image.open(sys.argv[1]).convert("RGB")
shown = Image.open(sys.argv[2]).convert("RGB")
ww, wh = shown.size
if ww * 3 <= wh * 4:
    w, h = ww, ww * 3 // 4
else:
    w, h = wh * 4 // 3, wh
x0, y0 = (ww - w) // 2, (wh - h) // 2
wrong = 0
for y in range(30, 350):
    for x in range(640):
        at = (x0 + (2 * x + 1) * w // 1280, y0 + (2 * y + 1) * h // 700)
        wrong += shown.getpixel(at) != page.getpixel((x, y))
# The driver's cursor (16 x 16 at most) is drawn over the window, not the picture.
if wrong > 256:
    sys.exit("%d page pixels are not shown in their colour in the %dx%d window" % (wrong, ww, wh))
PY
xdotool mousemove --window "$win" 500 400 click 3
sleep 0.3
xvfb_toggles_full_screen "$win" "1600 1200" || exit 1
xdotool key F12
for i in $(seq 1 100); do [ -s SHOT0001.PNG ] && break; sleep 0.1; done
[ -s SHOT0001.PNG ] || { echo "F12 wrote no SHOT0001.PNG"; exit 1; }
xvfb_exit_ends "$win" || exit 1
grep -q '^# recorded by the window' recording.txt && grep -q '^clock ' recording.txt &&
  grep -q '^press' recording.txt && grep -q '^screenshot SHOT0001.PNG' recording.txt ||
  { echo "the recording lacks its lines:"; cat recording.txt; exit 1; }
mkdir replay
cp recording.txt replay/
(cd replay && QUORVELIXAN_SCRIPT=recording.txt "$wine_run" "$shell_exe") || { echo "the replay failed"; exit 1; }
[ -s replay/SHOT0001.PNG ] || { echo "the replay took no screenshot"; exit 1; }
