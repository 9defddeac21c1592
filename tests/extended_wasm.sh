#!/usr/bin/env bash
# The differential cases in WebAssembly, where long double is not the x87 format:
# the unit's results are recorded here natively, then SoftExtended, built with
# emscripten, computes them again under node.
#   extended_wasm.sh VECTORS_PROGRAM SOURCE_DIR
set -euo pipefail
vectors=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Debian's emscripten finds its JavaScript tools (acorn) only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
"$vectors" write "$work/cases.txt"
em++ -std=c++20 -O2 -Wall -Wextra -Werror -I"$src" \
  "$src/tests/extended_vectors.cpp" "$src/machine/extended_float.cpp" "$src/engine/picture.cpp" \
  -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sALLOW_MEMORY_GROWTH=1 -o "$work/extended_vectors.js"
node "$work/extended_vectors.js" check "$work/cases.txt"
