#!/usr/bin/env bash
# Run by hand, not by CI: the desktop program's window under Wine on a virtual
# display (bench/gui/WindowBurnBench.cpp): the start of the process to the
# window's first paint, and a burn of 20,000 bytes from the firmware page on an
# emulated board, wall / the protocol's own waits. Wall, CPU (user + system)
# and peak resident memory of the whole run come from one run, beside the
# program's own figures, after the machine's load average. Wine's server is
# started before the timing and its CPU is not counted (it is not a child of
# the run).
#   bench/wine_window_bench.sh [build-windows-gui] [runs]
# Needs the Windows build with the desktop program and this bench:
#   scripts/build-windows.sh
#   cmake build-windows-gui -DQX_BUILD_BENCH=ON && cmake --build build-windows-gui --target WindowBurnBench
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows-gui}
runs=${2:-1}
exe=$build/bench/WindowBurnBench.exe
[ -f "$exe" ] || { echo "$exe is missing (see the head of $0)" >&2; exit 1; }
# The screenshots' Windows tree (scripts/screenshots-windows.sh): it draws on
# the X display, and Qt's DLLs are found beside the desktop program.
export WINEPREFIX=$PWD/$build/wineprefix-display WINEDEBUG=-all
export WINEPATH=$(winepath -w "$PWD/$build") WINEQT_PLUGIN_PATH=$(winepath -w "$PWD/$build")
export WINEQT_QPA_PLATFORM="windows:fontengine=freetype"
[ -d "$WINEPREFIX/drive_c" ] || { mkdir -p "$WINEPREFIX"; wineboot -i </dev/null >/dev/null 2>&1; }
wineserver -k 2>/dev/null || true
wineserver -w
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in $(seq "$runs"); do
  echo "run $run, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash -c '
    wineserver -p; wine cmd /c exit  # Wine and its services up before the timing
    started=$(date +%s.%N)
    /usr/bin/time -f "%e s wall %U+%S s CPU %M KiB" -o "$1/time.txt" wine "$2" >"$1/out.txt"; status=$?
    echo "$started" >"$1/started.txt"
    wineserver -k; wineserver -w; exit $status' bench "$work" "$exe" || { cat "$work/out.txt"; exit 1; }
  started=$(cat "$work/started.txt")
  painted=$(awk '/^paint/ { print $3 }' "$work/out.txt")
  echo "start to first paint under Wine: $(echo "$painted - $started" | bc -l | xargs printf '%.3f') s"
  cat "$work/out.txt"
  echo "whole run: $(cat "$work/time.txt")"
done
