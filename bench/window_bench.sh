#!/usr/bin/env bash
# Run by hand, not by CI: the desktop program's window on this machine
# (bench/gui/WindowBurnBench.cpp) on a virtual display: the start of the
# process to the window's first paint, and a burn of 20,000 bytes from the
# firmware page on an emulated board, wall / the protocol's own waits. Each
# run prints the machine's load average before it, the program's own figures,
# and wall, CPU (user + system) and peak resident memory of the whole run.
#   bench/window_bench.sh [build] [runs]
# Needs the desktop program's build with the benchmarks (-DQX_BUILD_BENCH=ON,
# target WindowBurnBench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
exe=$build/bench/WindowBurnBench
[ -x "$exe" ] || { echo "$exe is missing (see the head of $0)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in $(seq "$runs"); do
  echo "run $run, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash -c '
    started=$(date +%s.%N)
    /usr/bin/time -f "%e s wall %U+%S s CPU %M KiB" -o "$1/time.txt" "$2" >"$1/out.txt" 2>"$1/err.txt"; status=$?
    echo "$started" >"$1/started.txt"; exit $status' bench "$work" "$exe" || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
  painted=$(awk '/^paint/ { print $3 }' "$work/out.txt")
  echo "start to first paint: $(echo "$painted - $(cat "$work/started.txt")" | bc -l | xargs printf '%.3f') s"
  cat "$work/out.txt"
  echo "whole run: $(cat "$work/time.txt")"
done
