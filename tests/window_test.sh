#!/usr/bin/env bash
# Opens the real window under Xvfb with a window manager, checks that its class is
# the one the desktop entry names (so a dock groups the two), toggles full screen
# with F11, clicks EXIT with xdotool and expects the shell to end with exit code 0:
# the SDL path works end to end.
set -u
shell_bin="$1"
desktop_entry="$2"
unset SDL_VIDEO_X11_WMCLASS
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
xvfb_on_exit 'rm -rf "$work"'
xvfb_start 1280x1024 wm
cd "$work"
xvfb_shell - "$shell_bin" || exit 1
xvfb_settle "$win"
entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
window_class=$(xprop -id "$win" WM_CLASS)
if [ -z "$entry_class" ] || [ "$window_class" != "WM_CLASS(STRING) = \"$entry_class\", \"$entry_class\"" ]; then
  echo "the window's class ($window_class) is not the desktop entry's (StartupWMClass=$entry_class)"; exit 1
fi
# F11 toggles full screen, and back: full screen is the window manager's business.
xdotool mousemove --window "$win" 500 400 click 3
sleep 0.3
# The size once it is the wanted one, or what it is after 10 s.
size_becomes() {
  local i size
  for i in $(seq 1 100); do size=$(xvfb_size "$win"); [ "$size" $1 "1280 1024" ] && break; sleep 0.1; done
  echo "$size"
}
xdotool key F11
full=$(size_becomes =)
xdotool key F11
back=$(size_becomes !=)
if [ "$full" != "1280 1024" ] || [ "$back" = "1280 1024" ]; then
  echo "F11 did not toggle full screen: $full, then $back"; exit 1
fi
xvfb_click "$win" $(xvfb_point EXIT)
if ! xvfb_ended $shell_pid; then echo "the shell did not end after EXIT"; exit 1; fi
wait $shell_pid
rc=$?
echo "exit code $rc"
[ "$rc" -eq 0 ]
