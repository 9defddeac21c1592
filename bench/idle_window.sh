#!/usr/bin/env bash
# What the window costs while nobody uses it: the shell started under Xvfb, left
# alone at the main screen, and for SECONDS (10) the context switches of all its
# threads (voluntary and not) and the processor time it took (user and system).
#
#   bench/idle_window.sh build-test/bin/shell build-test/tests/window_look [SECONDS]
set -u
shell_bin=$(realpath "$1")
export QV_WINDOW_LOOK=$(realpath "$2")
seconds="${3:-10}"
source "$(dirname "$0")/../tests/xvfb.sh"
work=$(mktemp -d)
xvfb_on_exit 'rm -rf "$work"'
xvfb_start 1280x1024
cd "$work"
xvfb_shell /dev/null "$shell_bin" || exit 1
xvfb_settle "$win"
sleep 1

switches() {
  cat /proc/"$shell_pid"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {n += $2} END {print n + 0}'
}
# utime and stime, in clock ticks: the fields after the name, which may hold spaces.
ticks() { sed 's/^.*) //' /proc/"$shell_pid"/stat | awk '{print $12 + $13}'; }
# The time on a processor of all its threads, in nanoseconds (finer than the ticks).
runtime() { cat /proc/"$shell_pid"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%d", n / 1000000}'; }

s0=$(switches) t0=$(ticks) r0=$(runtime) threads=$(ls /proc/"$shell_pid"/task | wc -l)
sleep "$seconds"
s1=$(switches) t1=$(ticks) r1=$(runtime)
hz=$(getconf CLK_TCK)
echo "idle for ${seconds} s at the main screen, ${threads} threads:" \
  "$((s1 - s0)) context switches, $(((t1 - t0) * 1000 / hz)) ms of processor time" \
  "(utime + stime; $((r1 - r0)) ms on a processor by the scheduler's count)"
