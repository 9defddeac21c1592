#!/bin/sh
# Runs a program of the Windows build (preset windows) under wine, in a prefix of
# its own inside the build tree (QV_WINEPREFIX names another), never the user's.
# CMake runs the tests through it (CMAKE_CROSSCOMPILING_EMULATOR).
here=$(cd "$(dirname "$0")/.." && pwd)
WINEPREFIX="${QV_WINEPREFIX:-$here/build-windows/wine}"
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
mkdir -p "$WINEPREFIX"
exec wine "$@"
