#!/usr/bin/env bash
# Builds QUORVELIXAN with its tests in every optimisation and with both compilers
# (warnings are errors there), and runs the quick set in each: what a change to
# compiler-sensitive code is checked with before it goes in: -O3 and clang see
# other warnings than GCC's RelWithDebInfo. test.sh ends with the two Release
# builds of it; clang's RelWithDebInfo is built only here.
#   tools/check-builds.sh [PRESET...]    (default: test release clang clang-release)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh test
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(test release clang clang-release)
for p in "${presets[@]}"; do
  echo "== $p"
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p"
  # Each of these presets builds into build-PRESET.
  ctest --test-dir "build-$p" -L '^quick$' -j "$(nproc)" --output-on-failure
done
