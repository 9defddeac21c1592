#!/usr/bin/env bash
# cmake --install into a temporary prefix: the tree, the desktop entry, the icon,
# the man page and the guide it points to; then the launcher, headless, in ~/QUORVELIXAN made on first
# use and in a folder given by name, where the user's own palette is kept.
set -u
build="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
failed=0
fail() { echo "$1"; failed=1; }
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }

for f in bin/quorvelixan libexec/quorvelixan/shell libexec/quorvelixan/M-BANDED.EXE libexec/quorvelixan/M-CYCLIC.EXE \
         libexec/quorvelixan/J-BANDED.EXE libexec/quorvelixan/J-CYCLIC.EXE; do
  [ -x "$prefix/$f" ] || fail "not installed as a program: $f"
done
for f in share/quorvelixan/palettes/FIRE.PAL share/applications/quorvelixan.desktop \
         share/icons/hicolor/128x128/apps/quorvelixan.png share/man/man6/quorvelixan.6; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for f in share/quorvelixan/palettes/DEFAULT.PAL share/quorvelixan/pictures/SEAHORSE.FRC \
         share/quorvelixan/pictures/SPIRAL.FRC share/quorvelixan/pictures/JULIA.FRC share/quorvelixan/pictures/MINIBROT.FRC; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$prefix/share/applications/quorvelixan.desktop" || fail "the desktop entry is not valid"
warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man6/quorvelixan.6" 2>&1)
[ -z "$warnings" ] || fail "the man page: $warnings"
guide=share/doc/quorvelixan/guide.md
grep -q "$guide" "$prefix/share/man/man6/quorvelixan.6" || fail "the man page does not point to $guide"
[ -f "$prefix/$guide" ] || fail "the guide is not installed as $guide"
# Every picture the guide shows is installed beside it.
for picture in $(sed -n 's/^!\[[^]]*\](\([^)]*\)).*/\1/p' "$prefix/$guide"); do
  [ -f "$prefix/share/doc/quorvelixan/$picture" ] || fail "the guide's picture $picture is not installed beside it"
done
/usr/bin/python3 - "$prefix/share/icons/hicolor/128x128/apps/quorvelixan.png" <<'PY' || fail "the icon is no picture"
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
colours = len(set(im.getdata()))
print(f"icon {im.size}, {colours} colours")
sys.exit(0 if im.size == (128, 128) and colours > 8 else 1)
PY

# TYPE with the first engine, MAKE, a picture of the screen, and the end.
cat >"$tmp/session.script" <<'SCRIPT'
wait 300
click 55 123
wait 200
click 327 132
wait 50
click 425 111
wait 300
click 155 123
wait 500
screenshot screen.png
SCRIPT
drew() {
  /usr/bin/python3 -c '
import sys
from PIL import Image
im = Image.open(sys.argv[1])
sys.exit(0 if len({im.getpixel((x, y)) for x in range(240, 631, 5) for y in range(35, 326, 5)}) > 3 else 1)' "$1"
}

mkdir "$tmp/home"
HOME="$tmp/home" QUORVELIXAN_SCRIPT="$tmp/session.script" "$prefix/bin/quorvelixan" >"$tmp/out.txt" 2>&1 ||
  fail "the launcher ended with $?: $(cat "$tmp/out.txt")"
home="$tmp/home/QUORVELIXAN"
[ -x "$home/J-BANDED.EXE" ] && [ -f "$home/ICE.PAL" ] || fail "~/QUORVELIXAN lacks the engines or palettes: $(ls "$home")"
[ -f "$home/Fractal.dat" ] && drew "$home/screen.png" || fail "no picture was made in ~/QUORVELIXAN"

own="$tmp/my pictures"
mkdir "$own"
printf '0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n63\n' >"$own/fire.pal"
HOME="$tmp/home" QUORVELIXAN_SCRIPT="$tmp/session.script" "$prefix/bin/quorvelixan" "$own" >"$tmp/out.txt" 2>&1 ||
  fail "the launcher with a folder ended with $?: $(cat "$tmp/out.txt")"
drew "$own/screen.png" || fail "no picture was made in the folder given"
[ ! -e "$own/FIRE.PAL" ] || fail "FIRE.PAL was added beside the user's fire.pal"
[ "$(head -c 2 "$own/fire.pal")" = "0" ] && [ "$(tail -n 1 "$own/fire.pal")" = "63" ] || fail "the user's palette changed"
[ -f "$own/GREY.PAL" ] || fail "the other palettes were not added"
exit $failed
