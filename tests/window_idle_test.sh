#!/usr/bin/env bash
# The shell left alone at the main screen, its polling loop asleep between events:
# the clock still changes, a pointer move still shows, and a click on EXIT after a
# quiet spell still ends the shell with exit code 0.
set -u
shell_bin="$1"
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
xvfb_on_exit 'rm -rf "$work"'
xvfb_start 1280x1024
cd "$work"
xvfb_shell - "$shell_bin" || exit 1
xvfb_settle "$win"
sleep 1.5

# The window as the X server shows it, clock and all, until it differs from the
# first picture (at most 10 s): the clock changes every second.
xvfb_grab "$win" first.png
changed=no
for i in $(seq 1 50); do
  sleep 0.2
  xvfb_grab "$win" now.png
  if ! cmp -s first.png now.png; then changed=yes; break; fi
done
[ "$changed" = yes ] || { echo "the clock did not change while the shell was idle"; exit 1; }

sleep 1.5
read -r x y < <(xvfb_page_to_window "$win" 320 200)
before=$("$QV_WINDOW_LOOK" "$win" settle)
xdotool mousemove --window "$win" "$x" "$y"
after=$("$QV_WINDOW_LOOK" "$win" change "$before" 10000)
[ "$after" != "$before" ] || { echo "a pointer move did not show while the shell was idle"; exit 1; }

sleep 1.5
xvfb_click "$win" 55 43   # EXIT
if ! xvfb_ended $shell_pid; then echo "the shell did not end after EXIT"; exit 1; fi
wait $shell_pid
rc=$?
echo "exit code $rc"
[ "$rc" -eq 0 ]
