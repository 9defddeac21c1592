#!/usr/bin/env bash
# cmake --install into a temporary prefix: the tree, the desktop entry, the icon,
# the man page and the guide it points to; then the launcher, headless, in
# ~/QUORVELIXAN made on first use and in a folder given by name, where the user's
# own palette is kept; and the launcher in a hostile folder: whatever is planted
# at a name it writes stays as it was, no folder name or CDPATH moves it
# elsewhere, a folder it cannot write still opens. Nothing outside the test's
# folder changes, and every run of the launcher has a hang guard.
set -u
build="$1"
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
failed=0
fail() { echo "$1"; failed=1; }
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }

for f in bin/quorvelixan libexec/quorvelixan/shell libexec/quorvelixan/M-BANDED.EXE libexec/quorvelixan/M-CYCLIC.EXE \
         libexec/quorvelixan/J-BANDED.EXE libexec/quorvelixan/J-CYCLIC.EXE; do
  [ -x "$prefix/$f" ] || fail "not installed as a program: $f"
done
for f in share/quorvelixan/palettes/FIRE.PAL share/applications/quorvelixan.desktop \
         share/icons/hicolor/128x128/apps/quorvelixan.png share/man/man6/quorvelixan.6.gz; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for f in share/quorvelixan/palettes/DEFAULT.PAL share/quorvelixan/pictures/SEAHORSE.FRC \
         share/quorvelixan/pictures/SPIRAL.FRC share/quorvelixan/pictures/JULIA.FRC share/quorvelixan/pictures/MINIBROT.FRC; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$prefix/share/applications/quorvelixan.desktop" || fail "the desktop entry is not valid"
warnings=$(zcat "$prefix/share/man/man6/quorvelixan.6.gz" | groff -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "the man page: $warnings"
guide=share/doc/quorvelixan/guide.md
zgrep -q "$guide" "$prefix/share/man/man6/quorvelixan.6.gz" || fail "the man page does not point to $guide"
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
cp "$(dirname "$0")/make_first_engine.script" "$tmp/session.script"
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

# ---- A hostile folder ----
programs="$prefix/libexec/quorvelixan"
# An example picture of the install, so that pictures are covered whatever the
# build ships.
pictures="$prefix/share/quorvelixan/pictures"
mkdir -p "$pictures"
printf 'an example picture\n' >"$pictures/EXAMPLE.FRC"
printf 'wait 300\n' >"$tmp/quiet.script"
# Runs the launcher with a hang guard: launch OUTPUT [ENV=VALUE...] -- [ARGS...]
launch() {
  local out="$1"; shift
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  env HOME="$tmp/home" QUORVELIXAN_SCRIPT="$tmp/quiet.script" "${env[@]}" timeout 60 "$prefix/bin/quorvelixan" "$@" \
    >"$out" 2>&1
}
# Every name the launcher writes: the engines, the palettes, the pictures, its record.
names=()
for f in "$programs"/?-??????.EXE "$prefix"/share/quorvelixan/palettes/*.PAL "$pictures"/*; do names+=("$(basename "$f")"); done
names+=(.quorvelixan-engines)
engines=$(cd "$programs" && ls ?-??????.EXE)
# What a folder holds, links and special entries by kind, files by their bytes
# and their number of names.
state() {
  (cd "$1" && find . -mindepth 1 | sort | while read -r e; do
     if [ -L "$e" ]; then echo "$e -> $(readlink "$e")"
     elif [ -f "$e" ]; then echo "$e $(stat -c '%h %i' "$e") $(sha256sum <"$e" | cut -c1-16)"
     else echo "$e $(stat -c %F "$e")"; fi
   done)
}
outside="$tmp/outside"
mkdir "$outside"
printf 'precious, and not the launcher%ss\n' "'" >"$outside/victim.txt"
touch -d 2000-01-01 "$outside/victim.txt"  # older than any engine installed
plant() {  # plant KIND PATH
  case "$1" in
    link) ln -s "$outside/victim.txt" "$2" ;;
    dangling) ln -s "$outside/created.txt" "$2" ;;
    hardlink) ln "$outside/victim.txt" "$2" ;;
    own) printf '#!/bin/sh\necho the user%ss own\n' "'" >"$2"; chmod +x "$2"; touch -d 2000-01-01 "$2" ;;
    directory) mkdir "$2" ;;
  esac
}
for kind in link dangling hardlink own directory; do
  folder="$tmp/planted-$kind"
  mkdir "$folder"
  for n in "${names[@]}"; do plant "$kind" "$folder/$n"; done
  outside_before=$(state "$outside") before=$(state "$folder")
  launch "$tmp/out.txt" -- "$folder" || fail "$kind at every name: the launcher ended with $?: $(cat "$tmp/out.txt")"
  [ "$(state "$outside")" = "$outside_before" ] || fail "$kind at every name: something outside the folder changed"
  [ "$(state "$folder")" = "$before" ] || fail "$kind at every name: the folder changed: $(diff <(echo "$before") <(state "$folder"))"
  for e in $engines; do
    [ "$(grep -c "^quorvelixan: $e is not an engine" "$tmp/out.txt")" = 1 ] || fail "$kind at $e was not said once: $(cat "$tmp/out.txt")"
  done
done

# The user's own engine is said once; the rest go in, and the record is kept.
folder="$tmp/told"
mkdir "$folder"
plant own "$folder/J-CYCLIC.EXE"
launch "$tmp/out1.txt" -- "$folder" && launch "$tmp/out2.txt" -- "$folder" || fail "the launcher ended with $?"
grep -q "^quorvelixan: J-CYCLIC.EXE is not" "$tmp/out1.txt" || fail "the user's engine was not said: $(cat "$tmp/out1.txt")"
[ ! -s "$tmp/out2.txt" ] || fail "the second run said more: $(cat "$tmp/out2.txt")"
grep -q 'the user' "$folder/J-CYCLIC.EXE" && cmp -s "$programs/M-BANDED.EXE" "$folder/M-BANDED.EXE" ||
  fail "the user's engine changed or the others were not added"
[ -f "$folder/.quorvelixan-engines" ] && [ ! -L "$folder/.quorvelixan-engines" ] || fail "no record was kept"
[ -z "$(find "$folder" -name '.quorvelixan-new.*')" ] || fail "the launcher's own folder was left behind"

# A newer installed engine replaces the launcher's own, renamed in: a hard link
# made to it meanwhile keeps the old one. One the user has changed since stays.
folder="$tmp/upgrade"
mkdir "$folder"
launch "$tmp/out.txt" -- "$folder" || fail "the launcher ended with $?"
ln "$folder/M-CYCLIC.EXE" "$tmp/kept-engine"
plant own "$tmp/users"; cp "$tmp/users" "$folder/J-BANDED.EXE"
cp -p "$programs/M-CYCLIC.EXE" "$tmp/installed-M-CYCLIC"
cp -p "$programs/J-BANDED.EXE" "$tmp/installed-J-BANDED"
for e in M-CYCLIC J-BANDED; do printf 'x' >>"$programs/$e.EXE"; done  # trailing bytes: still a program
launch "$tmp/out.txt" -- "$folder" || fail "the upgrade: the launcher ended with $?: $(cat "$tmp/out.txt")"
cmp -s "$programs/M-CYCLIC.EXE" "$folder/M-CYCLIC.EXE" || fail "the launcher's own older engine was not replaced"
cmp -s "$tmp/installed-M-CYCLIC" "$tmp/kept-engine" || fail "replacing the engine wrote through its other name"
cmp -s "$tmp/users" "$folder/J-BANDED.EXE" || fail "the user's changed engine was replaced"
grep -q "^quorvelixan: J-BANDED.EXE is not" "$tmp/out.txt" || fail "the user's changed engine was not said"

# A folder that can be read but not written opens, with one line on what was
# not refreshed. Root writes anywhere: then the launcher runs as another user.
folder="$tmp/read-only"
mkdir "$folder"
cp -p "$tmp/installed-M-CYCLIC" "$programs/M-CYCLIC.EXE"
launch "$tmp/out.txt" -- "$folder" || fail "the launcher ended with $?"
printf 'x' >>"$programs/M-CYCLIC.EXE"
rm "$folder/GREY.PAL"
chmod a-w "$folder"
chmod go+rx "$tmp" "$tmp/home" "$tmp/quiet.script" 2>/dev/null
as_user=()
[ "$(id -u)" != 0 ] || as_user=(setpriv --reuid=4242 --regid=4242 --clear-groups)
before=$(state "$folder")
"${as_user[@]}" env HOME="$tmp/home" QUORVELIXAN_SCRIPT="$tmp/quiet.script" timeout 60 "$prefix/bin/quorvelixan" "$folder" \
  >"$tmp/out.txt" 2>&1 || fail "the read-only folder did not open: $?: $(cat "$tmp/out.txt")"
[ "$(wc -l <"$tmp/out.txt")" = 1 ] && grep -q "not added or refreshed: M-CYCLIC.EXE GREY.PAL$" "$tmp/out.txt" ||
  fail "the read-only folder was not said in one line: $(cat "$tmp/out.txt")"
[ "$(state "$folder")" = "$before" ] || fail "the read-only folder changed"
chmod u+w "$folder"
cp -p "$tmp/installed-M-CYCLIC" "$programs/M-CYCLIC.EXE"
cp -p "$tmp/installed-J-BANDED" "$programs/J-BANDED.EXE"

# Where it runs: the folder named, whatever its name looks like or CDPATH says.
mkdir -p "$tmp/cwd" "$tmp/cdpath/pics" "$tmp/previous"
while IFS='|' read -r what env args where; do
  # The folder before it ("cd -" goes there) is the test's too.
  (cd "$tmp/previous" && cd "$tmp/cwd" && launch "$tmp/out.txt" QUORVELIXAN_SCRIPT="$tmp/session.script" $env -- $args) ||
    fail "$what: the launcher ended with $?: $(cat "$tmp/out.txt")"
  [ -f "$tmp/$where/M-BANDED.EXE" ] && [ -f "$tmp/$where/Fractal.dat" ] && drew "$tmp/$where/screen.png" ||
    fail "$what: it did not run in $where"
  [ -z "$(ls -A "$tmp/cdpath/pics")" ] || fail "$what: CDPATH's folder was filled"
  rm -rf "${tmp:?}/$where"
done <<CASES
a folder named -||-|cwd/-
CDPATH set|CDPATH=$tmp/cdpath|pics|cwd/pics
an option-like name after --||-- --help|cwd/--help
CASES
[ -z "$(ls -A "$tmp/cwd")" ] && [ -z "$(ls -A "$tmp/previous")" ] ||
  fail "the launcher left something where it was started: $(ls -A "$tmp/cwd" "$tmp/previous")"

# A folder named with trailing line feeds is that folder, not its sibling.
mkdir "$tmp/nlv" "$tmp/nl-cwd"
launch "$tmp/out.txt" QUORVELIXAN_SCRIPT="$tmp/session.script" -- "$tmp/nlv"$'\n' ||
  fail "a name ending in a line feed: the launcher ended with $?: $(cat "$tmp/out.txt")"
[ -z "$(ls -A "$tmp/nlv")" ] || fail "a name ending in a line feed filled its sibling: $(ls -A "$tmp/nlv")"
[ -f "$tmp/nlv"$'\n'/M-BANDED.EXE ] && drew "$tmp/nlv"$'\n'/screen.png || fail "a name ending in a line feed: not run there"
(cd "$tmp/nl-cwd" && launch "$tmp/out.txt" -- $'\n\n') || fail "a name of two line feeds: the launcher ended with $?"
[ "$(ls -A "$tmp/nl-cwd" | od -c | head -n 1)" = "$(printf '\n\n\n' | od -c | head -n 1)" ] &&
  [ -f "$tmp/nl-cwd"/$'\n\n'/M-CYCLIC.EXE ] || fail "a name of two line feeds filled the folder it was started in"

# Names holding line feeds are entries like any other: no engine or palette is
# missed for them, nothing is said of them, and they stay as they were.
folder="$tmp/line-feeds"
mkdir "$folder"
printf 'a note\n' >"$folder/note"$'\n'"M-BANDED.EXE"
printf 'a palette\n' >"$folder/x"$'\n'"default.pal"
launch "$tmp/out.txt" -- "$folder" || fail "names with line feeds: the launcher ended with $?"
[ -f "$folder/M-BANDED.EXE" ] && [ -f "$folder/DEFAULT.PAL" ] || fail "names with line feeds kept an engine or a palette out"
[ ! -s "$tmp/out.txt" ] || fail "names with line feeds: it said $(cat "$tmp/out.txt")"
[ "$(cat "$folder/note"$'\n'"M-BANDED.EXE")" = "a note" ] || fail "names with line feeds: the entry changed"
grep -q '^engine M-BANDED.EXE ' "$folder/.quorvelixan-engines" || fail "names with line feeds: M-BANDED.EXE not recorded"

# Launchers at once on a new folder: every engine recorded, none said.
for round in 1 2 3 4 5 6; do
  folder="$tmp/together-$round"
  pids=()
  for n in 1 2 3; do
    launch "$tmp/together-$round-$n.txt" -- "$folder" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || fail "launchers at once: one ended with an error"; done
  [ "$(grep -c '^engine ' "$folder/.quorvelixan-engines")" = 4 ] ||
    fail "launchers at once (round $round): the record lost engines: $(cat "$folder/.quorvelixan-engines")"
  ! grep -q 'is not an engine' "$tmp/together-$round"-*.txt || fail "launchers at once: one told of another's engine"
done

# What launchers killed on the way left is removed; a running launcher's is not.
folder="$tmp/leftovers"
mkdir -p "$folder/.quorvelixan-new.999999999.AbCdEfGh" "$folder/.quorvelixan-new.AbCdEfGh" \
  "$folder/.quorvelixan-new.$$.AbCdEfGh"
touch "$folder/.quorvelixan-new.999999999.AbCdEfGh/M-BANDED.EXE"
launch "$tmp/out.txt" -- "$folder" || fail "leftovers: the launcher ended with $?"
[ ! -e "$folder/.quorvelixan-new.999999999.AbCdEfGh" ] && [ ! -e "$folder/.quorvelixan-new.AbCdEfGh" ] ||
  fail "an ended launcher's private folder stayed"
[ -d "$folder/.quorvelixan-new.$$.AbCdEfGh" ] || fail "a running launcher's private folder was removed"

# Copies that fail (a full disk): one plain line naming them, no tool's own message.
mkdir "$tmp/full-bin"
cat >"$tmp/full-bin/cp" <<'CP'
#!/bin/sh
for a; do last=$a; done
case "$last" in
  */M-BANDED.EXE|*/DEFAULT.PAL) printf 'cp: error writing %s: No space left on device\n' "$last" >&2; exit 1 ;;
esac
exec /bin/cp "$@"
CP
chmod +x "$tmp/full-bin/cp"
folder="$tmp/full"
launch "$tmp/out.txt" PATH="$tmp/full-bin:$PATH" -- "$folder" || fail "a full disk: the launcher ended with $?"
[ "$(wc -l <"$tmp/out.txt")" = 1 ] && grep -q "not added or refreshed: M-BANDED.EXE DEFAULT.PAL$" "$tmp/out.txt" ||
  fail "a full disk was not said in one plain line: $(cat "$tmp/out.txt")"
[ ! -e "$folder/M-BANDED.EXE" ] && [ -f "$folder/M-CYCLIC.EXE" ] || fail "a full disk: the wrong files went in"
! grep -q '^engine M-BANDED.EXE' "$folder/.quorvelixan-engines" || fail "a full disk: an engine not put in was recorded"
[ -z "$(find "$folder" -name '.quorvelixan-new.*')" ] || fail "a full disk: the private folder was left"

# The default folder needs an absolute HOME; nothing is made elsewhere.
mkdir "$tmp/home-cwd"
while IFS='|' read -r what home said; do
  (cd "$tmp/home-cwd" && env HOME="$home" QUORVELIXAN_SCRIPT="$tmp/quiet.script" timeout 60 "$prefix/bin/quorvelixan" \
     >"$tmp/out.txt" 2>&1)
  code=$?
  [ "$code" = 2 ] && grep -q "$said" "$tmp/out.txt" || fail "$what: ended with $code: $(cat "$tmp/out.txt")"
  [ -z "$(ls -A "$tmp/home-cwd")" ] || fail "$what: something was made where it started: $(ls -A "$tmp/home-cwd")"
done <<CASES
a relative HOME|rel/home|HOME is not an absolute path
an empty HOME||HOME is not set or empty
CASES
exit $failed
