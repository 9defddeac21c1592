#!/usr/bin/env bash
# A session in the real window under Xvfb, driven by xdotool and recorded with
# QUORVELIXAN_RECORD: TYPE, a ZOOM-IN dragged with ENTER held, MAKE, F12, EXIT.
# Replayed headless, the recording must show the same picture that F12 wrote (the
# clock's box aside). Along the way: F12 takes the next free name and replaces
# nothing, the title says so for two seconds, and without a sound device the
# terminal shows no line of the sound library.
set -u
shell_bin="$1" engine_bin="$2"
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
xvfb_on_exit 'rm -rf "$work"'
xvfb_start 1280x1024
mkdir "$work/window" "$work/replay"
cp "$engine_bin" "$work/window/M-BANDED.EXE"
cp "$engine_bin" "$work/replay/M-BANDED.EXE"
printf 'not a picture\n' >"$work/window/shot0001.png"   # the user's, to be left alone
cd "$work/window"
xvfb_shell "$work/terminal.txt" env QUORVELIXAN_RECORD="$work/session.txt" "$shell_bin" || exit 1
xvfb_click "$win" $(xvfb_point TYPE)
xvfb_click "$win" $(xvfb_point ROW)  # M-BANDED, the only entry
xvfb_click "$win" $(xvfb_point ENTER)
xvfb_click "$win" $(xvfb_point SIZE)
xvfb_click "$win" $(xvfb_point ROW 3)  # ZOOM-IN
xvfb_move "$win" $(xvfb_point ENTER)
xvfb_press "$win"             # ENTER pressed and held to the first corner
xvfb_move "$win" 300 100
xvfb_release "$win"
xvfb_click "$win" 520 250     # the second corner
xvfb_click "$win" $(xvfb_point MAKE)
xvfb_move "$win" 100 300      # the cursor off the picture, once the picture is done
xdotool key F12
for i in $(seq 1 50); do title=$(xdotool getwindowname "$win"); [ "$title" != QUORVELIXAN ] && break; sleep 0.1; done
for i in $(seq 1 60); do title_after=$(xdotool getwindowname "$win"); [ "$title_after" = QUORVELIXAN ] && break; sleep 0.1; done
xvfb_click "$win" $(xvfb_point EXIT)
xvfb_ended $shell_pid
wait $shell_pid
rc=$?
failed=0
fail() { echo "$1"; failed=1; }
[ "$rc" -eq 0 ] || fail "the shell ended with $rc"
[ "$(cat shot0001.png)" = "not a picture" ] || fail "F12 replaced the user's shot0001.png"
[ -f SHOT0002.PNG ] || fail "F12 wrote no SHOT0002.PNG: $(ls)"
case "$title" in *SHOT0002.PNG*) ;; *) fail "the title did not name the shot: '$title'" ;; esac
[ "$title_after" = "QUORVELIXAN" ] || fail "the title still says '$title_after' seconds later"
if grep -q ALSA "$work/terminal.txt"; then fail "the sound library spoke: $(cat "$work/terminal.txt")"; fi
[ "$(grep -c 'sound device' "$work/terminal.txt")" -le 1 ] || fail "the missing speaker was said more than once"
head -n 2 "$work/session.txt" | grep -Eq '^clock [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}$' || fail "no clock line first"
grep -q '^screenshot SHOT0002.PNG$' "$work/session.txt" || fail "F12 is not in the recording"
cd "$work/replay"
QUORVELIXAN_SCRIPT="$work/session.txt" "$shell_bin" >/dev/null 2>&1 || fail "the replay ended with $?"
[ -f SHOT0002.PNG ] || { fail "the replay took no picture"; exit 1; }
/usr/bin/python3 - "$work/window/SHOT0002.PNG" "$work/replay/SHOT0002.PNG" <<'PY' || failed=1
import sys
from PIL import Image
a, b = (Image.open(p) for p in sys.argv[1:3])
assert a.size == b.size == (640, 350) and a.mode == b.mode == "RGB", (a.size, b.size, a.mode, b.mode)
clock = lambda x, y: 540 <= x <= 635 and 5 <= y <= 21
diff = [(x, y) for y in range(350) for x in range(640) if not clock(x, y) and a.getpixel((x, y)) != b.getpixel((x, y))]
picture = {a.getpixel((x, y)) for x in range(240, 631, 7) for y in range(35, 326, 7)}
print(f"{len(diff)} pixels differ outside the clock; {len(picture)} colours in the picture")
if diff: print("first:", diff[:5])
sys.exit(0 if not diff and len(picture) > 3 else 1)
PY
exit $failed
