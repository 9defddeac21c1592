#!/usr/bin/env bash
# Sharp scaling, seen on the real window under Xvfb: a loaded picture of one-pixel
# stripes (columns on its left, rows on its right), then at three window sizes
# every window pixel must show exactly the share of white that its footprint
# covers when each page column is W / 640 and each page row H / 350 window pixels
# wide: equal widths for all, and no blur beyond the one pixel on an edge.
set -u
shell_bin="$1"
source "$(dirname "$0")/xvfb.sh"
work=$(mktemp -d)
xvfb_on_exit 'rm -rf "$work"'
xvfb_start 1280x1024
/usr/bin/python3 - "$work/STRIPES.FRC" <<'PY'
import sys
header = ["STRIPES", "M-BANDED", "1/2/1990", "-1", "1", "0", "-1", "1", "0", "48"]
pixels = bytearray()
for y in range(291):
    for x in range(391):
        pixels.append(15 if (x % 2 if x < 195 else y % 2) else 0)
open(sys.argv[1], "wb").write("".join(h + "\r\n" for h in header).encode() + bytes(pixels))
PY
cd "$work"
xvfb_shell - "$shell_bin" || exit 1
xvfb_click "$win" $(xvfb_point LOAD)
xvfb_click "$win" $(xvfb_point NAME_BOX)  # the picker's name box
xdotool type --delay 30 "stripes"; xdotool key Return
xvfb_click "$win" $(xvfb_point ENTER)
xvfb_move "$win" 100 300      # the cursor off the picture
failed=0
for size in "800 600" "1003 752" "1100 700"; do
  read -r want_w want_h <<<"$size"
  xdotool windowsize "$win" "$want_w" "$want_h"
  for i in $(seq 1 100); do [ "$(xvfb_size "$win")" = "$size" ] && break; sleep 0.05; done
  xvfb_settle "$win"
  xvfb_grab "$win" "$work/window.png"
  /usr/bin/python3 - "$work/window.png" <<'PY' || failed=1
import sys
from fractions import Fraction as F
from PIL import Image
im = Image.open(sys.argv[1]).convert("L")
ww, wh = im.size
if ww * 3 <= wh * 4: w, h = ww, ww * 3 // 4
else: h, w = wh, wh * 4 // 3
x0, y0 = (ww - w) // 2, (wh - h) // 2
sx, sy = F(w, 640), F(h, 350)

def white_share(d, scale, first, last, white):
    # The part of window pixel [d, d + 1) covered by white page pixels first..last.
    share = F(0)
    for i in range(first, last + 1):
        if white(i):
            share += max(F(0), min(F(d + 1), (i + 1) * scale) - max(F(d), i * scale))
    return share

def check(label, values, scale, first, last, white):
    bad = []
    blended = 0
    for d, v in values:
        lo, hi = d * (1 / scale), (d + 1) * (1 / scale)
        if lo < first or hi > last + 1: continue   # footprint beyond the stripes
        want = white_share(d, scale, first, last, white)
        if 0 < want < 1: blended += 1
        if abs(v / 255 - want) > 0.02: bad.append((d, v, float(want)))
    print(f"{ww}x{wh} {label}: scale {float(scale):.4f}, {blended} edge pixels, {len(bad)} wrong", bad[:5])
    return not bad

# Columns: picture columns 0..194 (page 240..434), white when odd; a window row
# whose footprint lies inside one page row, from row 180 on.
row = next(y for y in range(h) if y * 350 // h >= 180 and (y + 1) * 350 <= (y * 350 // h + 1) * h)
cols = [(d, im.getpixel((x0 + d, y0 + row))) for d in range(w)]
ok = check("columns", cols, sx, 241, 433, lambda i: (i - 240) % 2 == 1)
# Rows: picture rows 0..290 (page 35..325), white when odd, in the right part;
# a window column whose footprint lies inside one page column, from 530 on.
col = next(x for x in range(w) if x * 640 // w >= 530 and (x + 1) * 640 <= (x * 640 // w + 1) * w)
rows = [(d, im.getpixel((x0 + col, y0 + d))) for d in range(h)]
ok = check("rows", rows, sy, 36, 324, lambda i: (i - 35) % 2 == 1) and ok
sys.exit(0 if ok else 1)
PY
done
exit $failed
