#!/usr/bin/env bash
# Moves each threshold of the fast path's exactness argument (engine/fast_argument.h)
# in turn, rebuilds the fast-path test and runs it, and prints a table of what failed.
# Each row is a loosening the argument calls unsafe (it must fail a test, or the
# suite would not notice that threshold going wrong), or one it calls safe, at the
# threshold's proven edge (it must pass, or the argument's arithmetic is wrong). The
# first row is the unchanged argument. The script fails when any row disagrees.
#
#   tools/fast-path-mutations.sh            in a copy of the tree under /tmp
#   QV_MUTANTS_DIR=DIR tools/fast-path-mutations.sh   another place for that copy
#
# A mutation counts as caught when the trap test, the count checks or the random
# views fail; "targets" lists the instruction sets the trap test failed on (SCALAR is
# the one-lane path).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
work=${QV_MUTANTS_DIR:-$(mktemp -d /tmp/qv-mutants-XXXXXX)}
mkdir -p "$work/src"
# The tracked files as they are now, edits included.
git ls-files -z | (cd "$src" && xargs -0 cp --parents -t "$work/src")
header="$work/src/engine/fast_argument.h"
cp "$header" "$work/fast_argument.h.safe"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null

# name | the definition as it is | the moved one | what the argument says of it
mutations=(
  "none|-|-|safe"
  "4a floor|kCloseFloorScale = 0x1p-27f|kCloseFloorScale = 0x1p-28f|safe"
  "4a floor|kCloseFloorScale = 0x1p-27f|kCloseFloorScale = 0x1p-31f|unsafe"
  "4a floor|kCloseFloorScale = 0x1p-27f|kCloseFloorScale = 0x1p-40f|unsafe"
  "4b negligible|kNegligibleScale = 0x1p67f|kNegligibleScale = 0x1p65f|safe"
  "4b negligible|kNegligibleScale = 0x1p67f|kNegligibleScale = 0x1.fffff8p64f|unsafe"
  "4b negligible|kNegligibleScale = 0x1p67f|kNegligibleScale = 0x1p64f|unsafe"
  "4c fused pivot|kFusedPivotMin = 0x1p-36f|kFusedPivotMin = 0x1p-37f|safe"
  "4c fused pivot|kFusedPivotMin = 0x1p-36f|kFusedPivotMin = 0x1p-41f|unsafe"
  "4c fused product|kFusedProductScale = 0x1p-14f|kFusedProductScale = 0x1.000002p-15f|safe"
  "4c fused product|kFusedProductScale = 0x1p-14f|kFusedProductScale = 0x1p-17f|unsafe"
  "4d far ratio|kFarRatio = 64|kFarRatio = 0x1p27|safe"
  "4d far ratio|kFarRatio = 64|kFarRatio = 0x1.002p29|unsafe"
  "4d far ratio|kFarRatio = 64|kFarRatio = 0x1p32|unsafe"
  "4d far window|kFarUnits = 127|kFarUnits = 3|safe"
  "4d far window|kFarUnits = 127|kFarUnits = -1|unsafe"
  "4e gap|kExactGapScale = 0x1p-28f|kExactGapScale = 0x1p-29f|safe"
  "4e gap|kExactGapScale = 0x1p-28f|kExactGapScale = 0x1p-30f|unsafe"
  "4e gap|kExactGapScale = 0x1p-28f|kExactGapScale = 0x1p-34f|unsafe"
  "4e midpoint bits|kMidpointBits = 0x10000000|kMidpointBits = 0x10000001|unsafe"
  "4e normal-only pivot|kNormalOnlyPivotMin = 0x1p-60f|kNormalOnlyPivotMin = 0x1p-78f|safe"
  "4e normal-only pivot|kNormalOnlyPivotMin = 0x1p-60f|kNormalOnlyPivotMin = 0x1p-128f|unsafe"
  "4e least normal|kLeastNormal = 0x1p-126|kLeastNormal = 0x1p-128|unsafe"
  "4f interval|kIntervalScale = 0x1p-50|kIntervalScale = 0x1p-51|safe"
  "4f interval|kIntervalScale = 0x1p-50|kIntervalScale = 0x1p-54|unsafe"
  "4g settled|kSettledScale = 0x1p-66|kSettledScale = 0x1p-65|safe"
  "4g settled|kSettledScale = 0x1p-66|kSettledScale = 0x1.00001p-65|unsafe"
  "4g settled|kSettledScale = 0x1p-66|kSettledScale = 0x1p-63|unsafe"
)

printf '%-22s %-16s %-7s %-6s %-34s %s\n' "threshold" "made" "argued" "result" "tests failing" "trap targets failing"
disagreeing=0
for m in "${mutations[@]}"; do
  IFS='|' read -r name safe unsafe argued <<<"$m"
  cp "$work/fast_argument.h.safe" "$header"
  if [ "$safe" != - ]; then
    grep -qF "$safe" "$header" || { echo "fast-path-mutations: '$safe' is not in fast_argument.h" >&2; exit 1; }
    sed -i "s/$safe/$unsafe/" "$header"
  fi
  nice cmake --build "$work/build" --target engine_fast_test >"$work/build.log" 2>&1 ||
    { echo "fast-path-mutations: the build failed for $name (see $work/build.log)" >&2; exit 1; }
  out="$work/run.log"
  if "$work/build/tests/engine_fast_test" --gtest_filter=-EngineFastPath.TheBenchmarkViewsAgreeEverywhere >"$out" 2>&1; then
    result=pass
  else
    result=FAIL
  fi
  failing=$(sed -n 's/^\[  FAILED  \] EngineFastPath\.\([A-Za-z]*\).*/\1/p' "$out" | sort -u | tr '\n' ' ')
  targets=$(sed -n 's/^on \([A-Z0-9_]*\): lane 0 stored.*/\1/p' "$out" | sort -u | tr '\n' ' ')
  made=${unsafe#*= }
  [ "$safe" = - ] && made="(as it is)"
  if { [ "$argued" = safe ] && [ "$result" = FAIL ]; } || { [ "$argued" = unsafe ] && [ "$result" = pass ]; }; then
    result="$result!"
    disagreeing=$((disagreeing + 1))
  fi
  printf '%-22s %-16s %-7s %-6s %-34s %s\n' "$name" "$made" "$argued" "$result" "${failing:--}" "${targets:--}"
done
cp "$work/fast_argument.h.safe" "$header"
[ -z "${QV_MUTANTS_DIR:-}" ] && rm -rf "$work"
if [ "$disagreeing" -gt 0 ]; then
  echo "fast-path-mutations: $disagreeing row(s) marked ! disagree with the argument" >&2
  exit 1
fi
