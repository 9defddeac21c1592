#!/usr/bin/env bash
# Builds QUORVELIXAN and runs every test, in seven passes, each a CTest run over a
# build tree of CMakePresets.json (the tests' labels: tests/CMakeLists.txt):
#   1. the normal build (preset test): the whole suite, window and install included;
#   2. the software extended type in place of long double (preset soft): the tests
#      labelled soft_extended;
#   3. AddressSanitizer and UndefinedBehaviorSanitizer (preset asan): the whole suite;
#   4. the fuzz targets, a fixed number of runs each (preset fuzz: clang's libFuzzer);
#   5. the web edition (./web.sh, build-web/, its module with threads in
#      build-web/threads/): the fast path's differential test, the column loop on the
#      module's workers and the program service under node, then the page in
#      Debian's Chromium against the native shell of pass 1;
#   6. the other documented builds (tools/check-builds.sh): GCC's Release and clang's
#      Release with the tests, warnings as errors, and the quick set in each;
#   7. the Windows edition (preset windows: mingw-w64), its suites under wine in a
#      prefix inside build-windows/, held to pass 1's pictures and files.
# The quick loop while working is "cmake --workflow --preset quick" (CONTRIBUTING.md).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh test
jobs=$(nproc)

pass() {
  echo "== $1: $2"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1" -j "$jobs"
}

pass test "the normal build"
# The web edition depends on the software type; the benchmark views whole are left
# out (labelled long): in software the reference loop takes tens of seconds over them.
pass soft "the software extended type in place of long double"
pass asan "the sanitizer build"
pass fuzz "the fuzz targets"

echo "== web edition"
./web.sh build -DBUILD_TESTING=ON -DQV_NATIVE_BIN_DIR="$PWD/build-test/bin"
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
ctest --test-dir build-web --output-on-failure

echo "== other builds: GCC Release and clang Release"
tools/check-builds.sh release clang-release

echo "== Windows edition, its tests under wine"
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows -j "$jobs"
