#!/usr/bin/env bash
# The C and C++ sources against .clang-format.
#   tools/format.sh [FILE...]          says which files it would change, and how many
#                                      lines; exits 1 when there are any
#   tools/format.sh --apply [FILE...]  formats them in place
# Without files: every C and C++ file git tracks but the fence's fixture, whose
# lines are where its test expects them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh format
apply=""
if [ "${1:-}" = --apply ]; then apply=1; shift; fi
if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' ':!tests/fence_fixture'); fi
if [ -n "$apply" ]; then
  clang-format --style="file:$PWD/.clang-format" -i "${files[@]}"
  exit 0
fi
changed=0 lines=0
for f in "${files[@]}"; do
  n=$(clang-format --style="file:$PWD/.clang-format" "$f" | diff "$f" - | grep -c '^<' || true)
  if [ "$n" -gt 0 ]; then
    echo "$f: $n lines"
    changed=$((changed + 1)) lines=$((lines + n))
  fi
done
echo "format: $changed of ${#files[@]} files, $lines lines would change"
[ "$changed" -eq 0 ]
