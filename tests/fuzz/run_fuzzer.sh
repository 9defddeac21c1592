#!/usr/bin/env bash
# Runs one fuzz target a fixed number of times, starting from its seed corpus
# (copied, so that the repository's seeds stay as they are), and prints how many
# inputs it executed. A crash fails the test and leaves the input in the work folder.
set -euo pipefail
target="$1" seeds="$2" work="$3" runs="$4"
rm -rf "$work"
mkdir -p "$work"
cp -r "$seeds"/. "$work"/ 2>/dev/null || true
cd "$work"
"$target" -runs="$runs" -max_len=4096 -timeout=10 -print_final_stats=1 "$work" 2>&1 | tail -n 20
