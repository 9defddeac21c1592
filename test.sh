#!/usr/bin/env bash
# Builds QUORVELIXAN and runs every test: the normal build, the whole suite again
# with AddressSanitizer and UndefinedBehaviorSanitizer, and a fixed number of runs
# of every fuzz target (clang's libFuzzer, sanitizers on); then the web edition,
# its fast path under node and the page in a headless browser.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh test
jobs=$(nproc)

echo "== normal build"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j "$jobs"

echo "== the software extended type in place of long double"
# The shell's numbers and the engines' pictures, with SoftExtended forced where
# long double would do; the web edition depends on it. The benchmark views' check
# is left out: in software the reference loop takes tens of seconds over them.
cmake -S . -B build-soft -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DQV_SOFT_EXTENDED=ON >/dev/null
soft_tests=(number_text_test view_mapping_test view_size_test pictures_file_test engine_program_test engine_fast_test)
cmake --build build-soft --target shell engine_m_banded engine_m_cyclic engine_j_banded engine_j_cyclic "${soft_tests[@]}"
for t in "${soft_tests[@]}"; do
  build-soft/tests/"$t" --gtest_brief=1 --gtest_filter=-EngineFastPath.TheBenchmarkViewsAgreeEverywhere
done

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DQV_SANITIZE=ON >/dev/null
cmake --build build-asan
ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON >/dev/null
cmake --build build-fuzz
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs"

echo "== web edition"
# The fast path's differential test built for WebAssembly, under node; then the
# page in Debian's Chromium against the native shell of the normal build.
./web.sh build -DBUILD_TESTING=ON
ctest --test-dir build-web --output-on-failure
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
node tests/web/run.mjs build-web/site build-test/bin .
