#!/usr/bin/env bash
# The web edition: builds it when needed into build-web/site/ and serves it at
# http://127.0.0.1:8000/ ("./web.sh 8080" or PORT=8080 ./web.sh for another port).
# "./web.sh build" only builds (further arguments go to the web build's cmake, as
# test.sh's -DBUILD_TESTING=ON).
set -euo pipefail
cd "$(dirname "$0")"
port="${PORT:-8000}"
if [ "${1:-}" = build ]; then
  shift
  build_only=1
elif [ $# -gt 0 ]; then
  port="$1"
  shift
fi
# Said before the build, not after it: a port that is taken or no port at all.
if [ -z "${build_only:-}" ]; then
  python3 web/serve.py build-web/site "$port" --check
fi
tools/install-packages.sh web
# Debian's emscripten finds its optimiser's parser (acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
# The font tables, the example pictures and the icon come from the native build:
# its own tool, and its shell and engines run headless.
cmake -S . -B build-web/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-web/native --target fontgen make_icon examples icon
native="$PWD/build-web/native"
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQV_FONTGEN="$native/tools/fontgen" -DQV_MAKE_ICON="$native/tools/make_icon" \
  -DQV_ICON_SCREEN="$native/desktop/icon-work/screen.png" -DQV_EXAMPLES_DIR="$native/examples" "$@" >/dev/null
cmake --build build-web
[ -n "${build_only:-}" ] && exit 0
exec python3 web/serve.py build-web/site "$port"
