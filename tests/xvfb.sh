# Sourced by the tests that open the real window: a private X server, a window
# manager when asked, the shell's window found once it is mapped, clicks on page
# pixels, and pictures of the window.
#
#   QV_WINDOW_LOOK=.../window_look source tests/xvfb.sh
#   xvfb_start 1280x1024 [wm]      # sets DISPLAY; everything ends with the script
#   xvfb_on_exit 'rm -rf "$work"'  # more to do at the end
#   win=$(xvfb_window)             # the shell's visible window, waited for
#   xvfb_click "$win" 55 43        # a click on page pixel (55, 43), once taken
#   xvfb_click "$win" $(xvfb_point EXIT)   # the same, by the name tests/screen_points.txt gives it
#   xvfb_grab "$win" out.png       # the window's inside as a PNG

_xvfb_pids=()
_xvfb_exit=()
[ -x "${QV_WINDOW_LOOK:-}" ] || { echo "QV_WINDOW_LOOK does not name the window_look program"; exit 1; }

# A button or a picker control by its name in tests/screen_points.txt, as "X Y";
# "ROW K" is the picker's list row K.
_xvfb_points="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/screen_points.txt"
xvfb_point() {
  awk -v name="$1" -v k="${2:-0}" '
    $1 == "value" && $2 == "ROW_STEP" { step = $3 }
    $1 == "button" && $3 == name { x = $4; y = $5; found = 1 }
    $1 == "point" && $2 == name { x = $3; y = $4; row = 1; found = 1 }
    END {
      if (!found) { print "screen_points.txt has no " name > "/dev/stderr"; exit 1 }
      print x, y + (row ? k * step : 0)
    }' "$_xvfb_points"
}

# The first child of a process, once it has one (up to 20 s).
xvfb_child_of() {
  local i pid
  for i in $(seq 1 200); do
    pid=$(pgrep -P "$1" | head -n 1)
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    sleep 0.1
  done
  return 1
}

# Until the process has ended (up to 20 s); false if it has not.
xvfb_ended() {
  local i
  for i in $(seq 1 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

_xvfb_cleanup() {
  local cmd pid
  for cmd in "${_xvfb_exit[@]}"; do eval "$cmd"; done
  for pid in "${_xvfb_pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "${_xvfb_dir:-}" ] && rm -rf "$_xvfb_dir"
}
trap _xvfb_cleanup EXIT

xvfb_on_exit() { _xvfb_exit+=("$1"); }

# The server picks a free display number itself and tells it through a pipe:
# two tests started at once can never take the same one.
xvfb_start() {
  local size="${1:-1280x1024}" wm="${2:-}" n=""
  _xvfb_dir=$(mktemp -d)
  mkfifo "$_xvfb_dir/displayfd"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$_xvfb_dir/displayfd" >/dev/null 2>&1 &
  _xvfb_pids+=($!)
  read -r -t 20 n <"$_xvfb_dir/displayfd" || true
  if [ -z "$n" ]; then echo "Xvfb did not start"; exit 1; fi
  export DISPLAY=":$n"
  unset WAYLAND_DISPLAY
  [ "$wm" = wm ] && _xvfb_window_manager
  return 0
}

# Openbox takes over the screen before it is ready, and a window mapped in between
# may stay unmapped for good (seen on a fresh machine, whose first start also
# builds the font cache): the manager counts as ready once a probe window of its
# own shows.
_xvfb_window_manager() {
  fc-cache >/dev/null 2>&1 || true
  openbox >/dev/null 2>&1 &
  _xvfb_pids+=($!)
  local i probe
  for i in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  for i in $(seq 1 20); do
    xmessage -name qvprobe -timeout 30 "probe" >/dev/null 2>&1 &
    probe=$!
    if timeout 3 xdotool search --sync --onlyvisible --classname '^qvprobe$' >/dev/null 2>&1; then
      kill "$probe" 2>/dev/null; wait "$probe" 2>/dev/null
      return 0
    fi
    kill "$probe" 2>/dev/null; wait "$probe" 2>/dev/null
  done
  echo "the window manager did not come up"; exit 1
}

# The shell's window once it is mapped and visible (the first id a search finds
# may belong to a window not yet shown), within 30 s. A search can end early with
# nothing (xdotool exits on an X error, such as a window that goes away while it
# looks at it; once seen on two processors): then it is made again.
xvfb_window() {
  local win="" end=$((SECONDS + 30))
  while [ -z "$win" ] && [ "$SECONDS" -lt "$end" ]; do
    win=$(timeout $((end - SECONDS)) xdotool search --sync --onlyvisible --name '^QUORVELIXAN$' 2>/dev/null | head -n 1)
    [ -z "$win" ] && sleep 0.1
  done
  if [ -z "$win" ]; then echo "no window appeared" >&2; return 1; fi
  echo "$win"
}

# Starts the shell (a command and its arguments) in the current folder, its output
# to OUT ("-" leaves it on this script's), ends it with the session, and sets
# shell_pid and win (its window, once mapped and visible) for the caller.
xvfb_shell() {
  local out="$1"
  shift
  if [ "$out" = - ]; then "$@" & else "$@" >"$out" 2>&1 & fi
  shell_pid=$!
  xvfb_on_exit "kill -9 $shell_pid 2>/dev/null"
  win=$(xvfb_window)
}

# The window's inside: width and height.
xvfb_size() { xwininfo -id "$1" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}'; }

# The window position of page pixel (X, Y)'s centre: the page fills the largest 4:3
# area of the window, centred, as the window draws it.
xvfb_page_to_window() {
  local ww wh
  read -r ww wh < <(xvfb_size "$1")
  awk -v ww="$ww" -v wh="$wh" -v px="$2" -v py="$3" 'BEGIN {
    if (ww * 3 <= wh * 4) { w = ww; h = int(ww * 3 / 4) } else { h = wh; w = int(wh * 4 / 3) }
    x0 = int((ww - w) / 2); y0 = int((wh - h) / 2)
    printf "%d %d\n", x0 + int((2 * px + 1) * w / 1280), y0 + int((2 * py + 1) * h / 700) }'
}

# The shell takes a click at the place where the pointer is when it gets to the
# click, as the mouse driver's callers do, and a click made before a dialog is
# open is not the dialog's. So each step waits until the window has settled,
# acts, waits until the window shows that the shell has taken it, and lets it
# settle again (tests/programs/window_look.c; QV_WINDOW_LOOK names it).
#   _xvfb_step WIN MS XDOTOOL-ARGS...   MS: how long an answer may take
_xvfb_step() {
  local win="$1" limit="$2" before
  shift 2
  before=$("$QV_WINDOW_LOOK" "$win" settle)
  xdotool "$@"
  "$QV_WINDOW_LOOK" "$win" change "$before" "$limit" >/dev/null
}

xvfb_move() {
  local x y
  read -r x y < <(xvfb_page_to_window "$1" "$2" "$3")
  _xvfb_step "$1" 1000 mousemove --window "$1" "$x" "$y"
}

xvfb_click() {
  xvfb_move "$@"
  _xvfb_step "$1" 15000 click 1
}

# Until the window has not changed for a moment.
xvfb_settle() { "$QV_WINDOW_LOOK" "$1" settle >/dev/null; }

# The left button held down, and let go, where the pointer is.
xvfb_press() { _xvfb_step "$1" 15000 mousedown 1; }
xvfb_release() { _xvfb_step "$1" 15000 mouseup 1; }

# F11 makes the window fill the screen ("W H", the screen's size) and F11 again
# takes it back; says what it saw when not.
xvfb_toggles_full_screen() {
  local win="$1" screen="$2" full back
  _xvfb_size_becomes() {
    local i size
    for i in $(seq 1 100); do size=$(xvfb_size "$win"); [ "$size" $1 "$screen" ] && break; sleep 0.1; done
    echo "$size"
  }
  # A key sent while the window is still taking the focus is lost (wine's, on a
  # loaded machine): one that changed nothing in 10 s is sent once more.
  xdotool key F11
  full=$(_xvfb_size_becomes =)
  if [ "$full" != "$screen" ]; then
    xdotool key F11
    full=$(_xvfb_size_becomes =)
  fi
  xdotool key F11
  back=$(_xvfb_size_becomes !=)
  if [ "$full" != "$screen" ] || [ "$back" = "$screen" ]; then
    echo "F11 did not toggle full screen: $full, then $back"
    return 1
  fi
}

# A click on EXIT ends the shell that xvfb_shell started, with exit code 0.
xvfb_exit_ends() {
  local rc
  xvfb_click "$1" $(xvfb_point EXIT)
  if ! xvfb_ended "$shell_pid"; then echo "the shell did not end after EXIT"; return 1; fi
  wait "$shell_pid"
  rc=$?
  echo "exit code $rc"
  [ "$rc" -eq 0 ]
}

# A picture of the window's inside as the X server shows it.
xvfb_grab() {
  local x y w h
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}')
  /usr/bin/python3 -c '
import sys
from PIL import ImageGrab
x, y, w, h = map(int, sys.argv[2:6])
ImageGrab.grab(xdisplay=sys.argv[1]).crop((x, y, x + w, y + h)).save(sys.argv[6])' "$DISPLAY" "$x" "$y" "$w" "$h" "$2"
}
