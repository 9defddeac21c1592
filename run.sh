#!/usr/bin/env bash
# Builds QUORVELIXAN and opens the explorer in a prepared working folder
# (build/work, with the four engines, the palette files and the example pictures).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build
mkdir -p build/work
for f in build/bin/?-??????.EXE; do [ -e "$f" ] && cp -f "$f" build/work/; done
cp -n palettes/*.PAL build/examples/*.FRC build/work/ 2>/dev/null || true
cd build/work
exec ../bin/shell
