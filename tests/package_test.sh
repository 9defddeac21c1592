#!/usr/bin/env bash
# The Debian package as the package workflow makes it: the hardened tree (preset
# package) is built in TREE and packed; lintian finds nothing to warn of, and
# every program is position-independent with its relocations read-only and
# bound at start. dpkg installs it into a throwaway root, checking its Depends
# against this machine's packages; the launcher there draws headless the same
# picture as the test build's own programs; dpkg removes every file again.
# Nothing outside the test's folder and TREE changes.
#   package_test.sh SOURCE TREE TEST_BIN
set -u
source="$1" tree="$2" test_bin="$3"
session="$(cd "$(dirname "$0")" && pwd)/make_first_engine.script"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "$1"; failed=1; }

(cd "$source" && cmake --preset package -B "$tree" >"$tmp/configure.txt" 2>&1) ||
  { cat "$tmp/configure.txt"; echo "the package tree did not configure"; exit 1; }
cmake --build "$tree" -j 4 >"$tmp/build.txt" 2>&1 || { tail -n 30 "$tmp/build.txt"; echo "the package tree did not build"; exit 1; }
cpack --config "$tree/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.txt" 2>&1 ||
  { cat "$tmp/cpack.txt"; echo "cpack failed"; exit 1; }
debs=("$tmp"/out/quorvelixan_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { ls "$tmp/out"; echo "not one package made"; exit 1; }
deb="${debs[0]}"

# lintian: no error or warning, and no override that nothing needed (an engine
# that is no longer linked as the override says).
HOME="$tmp" lintian --display-info --pedantic "$deb" >"$tmp/lintian.txt" 2>&1
grep -E '^(E|W): |unused-override|mismatched-override|hardening-' "$tmp/lintian.txt" &&
  fail "lintian: $(cat "$tmp/lintian.txt")"

# The licence in the copyright file is LICENSE's, word for word.
dpkg-deb -x "$deb" "$tmp/unpacked"
/usr/bin/python3 - "$tmp/unpacked/usr/share/doc/quorvelixan/copyright" "$source/LICENSE" <<'PY' ||
import re, sys
copyright, licence = (open(f).read() for f in sys.argv[1:])
words = lambda text: re.sub(r"\s+", " ", text).strip()
stanza = re.search(r"^License: Expat\n((?: .*\n?)+)", copyright, re.M)
body = licence[licence.index("Permission is hereby granted"):]
sys.exit(0 if stanza and words(re.sub(r"^ \.$", "", stanza.group(1), flags=re.M)) == words(body)
         and "MIT" in copyright else 1)
PY
  fail "the copyright file does not hold LICENSE's licence"

# Hardened: every ELF file is position-independent (type DYN), with RELRO and
# immediate binding.
while read -r f; do
  header=$(readelf -h "$f") segments=$(readelf -lW "$f") dynamic=$(readelf -dW "$f")
  grep -q 'Type: *DYN' <<<"$header" || fail "not position-independent: ${f#"$tmp/unpacked"}"
  grep -q GNU_RELRO <<<"$segments" || fail "no read-only relocations: ${f#"$tmp/unpacked"}"
  grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "not bound at start: ${f#"$tmp/unpacked"}"
done < <(find "$tmp/unpacked" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' _ {} \; -print)
for e in "$tmp"/unpacked/usr/libexec/quorvelixan/*.EXE; do
  readelf -lW "$e" | grep -q INTERP && fail "not linked whole: ${e#"$tmp/unpacked"}"
done

# A throwaway root whose dpkg database holds this machine's entries for the
# packages depended on, so that dpkg checks the Depends line as apt would.
root="$tmp/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/available"
needed=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*//; s/ //g')
# shellcheck disable=SC2086
dpkg-query -s $needed >"$root/var/lib/dpkg/status" || fail "a package depended on is not installed here: $needed"
dpkg_root() { HOME="$tmp" fakeroot dpkg --root="$root" --log="$tmp/dpkg.log" "$@" >>"$tmp/dpkg.txt" 2>&1; }
dpkg_root -i "$deb" || fail "dpkg -i failed: $(cat "$tmp/dpkg.txt")"
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' quorvelixan)" = "install ok installed" ] ||
  fail "the package is not installed in the root"

# MAKE with the first engine, from the installed launcher in a new home, and with
# the test build's programs in a folder made as the launcher makes one.
mkdir "$tmp/home" "$tmp/reference"
HOME="$tmp/home" QUORVELIXAN_SCRIPT="$session" timeout 120 "$root/usr/bin/quorvelixan" >"$tmp/run.txt" 2>&1 ||
  fail "the installed launcher ended with $?: $(cat "$tmp/run.txt")"
cp "$test_bin"/?-??????.EXE "$source"/palettes/*.PAL "$tmp/reference/"
(cd "$tmp/reference" && QUORVELIXAN_SCRIPT="$session" timeout 120 "$test_bin/shell" >"$tmp/run.txt" 2>&1) ||
  fail "the test build's shell ended with $?: $(cat "$tmp/run.txt")"
/usr/bin/python3 - "$tmp/home/QUORVELIXAN/screen.png" "$tmp/reference/screen.png" <<'PY' ||
import sys
from PIL import Image
installed, reference = (Image.open(f).convert("RGB") for f in sys.argv[1:])
# The picture area in more than a few colours: drawn.
colours = {installed.getpixel((x, y)) for x in range(240, 631) for y in range(35, 326)}
same = installed.tobytes() == reference.tobytes()
print(f"installed: {installed.size}, {len(colours)} colours; the test build's picture: {same}")
sys.exit(0 if installed.size == (640, 350) and len(colours) > 3 and same else 1)
PY
  fail "the installed programs did not draw the test build's picture"

# Removed, it leaves no file behind; the user's folder is the user's.
dpkg_root --purge quorvelixan || fail "dpkg --purge failed: $(cat "$tmp/dpkg.txt")"
left=$(cd "$root" && find . -mindepth 1 -path ./var -prune -o -print)
[ -z "$left" ] || fail "left after removal: $left"
[ -f "$tmp/home/QUORVELIXAN/M-BANDED.EXE" ] || fail "removal touched the user's folder"
exit $failed
