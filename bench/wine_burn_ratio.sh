#!/usr/bin/env bash
# Run by hand, not by CI: how close qxprog.exe under Wine comes to the time the
# protocol's own waits take, where the timer wakes sleeps about a millisecond
# late, beside qxprog built for this machine on the same burn. For each it
# prints, from one run, the wall time, the sum of the delay and sleep lines of
# its trace (the protocol's floor), wall / floor, the CPU time (user + system)
# and CPU / wall, and the peak resident memory. Wine's own start-up is timed
# apart (qxprog.exe --version) and shown taken off the burn's wall as well; the
# Wine server's CPU is not counted (it is not a child of the run).
#   bench/wine_burn_ratio.sh [path/to/qxprog.exe] [path/to/host/qxprog]
# The Windows build (scripts/build-windows.sh) makes both programs and the
# Wine tree build-windows/wineprefix this uses.
set -euo pipefail

exe=${1:-build-windows/qxprog.exe}
host=${2:-build/qxprog}
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wineprefix} WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 20000 /dev/urandom >"$work/image20k.bin"
board="pid=1234,bcd=011f"  # the byte stream: a 100 us wait after each byte

wineserver -p >/dev/null 2>&1 || true  # one server for every run, started before the timing
wine "$exe" --version >/dev/null

# figures NAME TRACE WALL USER SYS RSS_KIB [STARTUP]: one line of figures.
figures() {
  awk -v name="$1" -v wall="$3" -v cpu="$(echo "$4 + $5" | bc)" -v rss="$6" -v startup="${7:-0}" '
    /^delay / { waits_us += $2 }
    /^sleep / { waits_us += $2 * 1000 }
    END {
      waits = waits_us / 1e6
      printf "%-34s wall %7.3f s  floor %6.3f s  wall/floor %.4f  (less start-up %.4f)  cpu %6.3f s  cpu/wall %.3f  rss %6.1f MiB\n",
             name, wall, waits, wall / waits, (wall - startup) / waits, cpu, cpu / wall, rss / 1024
    }' "$2"
}

/usr/bin/time -f "%e %U %S %M" -o "$work/startup.txt" wine "$exe" --version >/dev/null
read -r startup _ <"$work/startup.txt"
echo "qxprog.exe start-up under Wine: $startup s"

/usr/bin/time -f "%e %U %S %M" -o "$work/exe.txt" \
  wine "$exe" --emulate "$board" --trace "$(winepath -w "$work/exe.trace")" burn "$(winepath -w "$work/image20k.bin")" \
  >"$work/exe.log"
grep -q "FW Write Completed!" "$work/exe.log" || { echo "the burn under Wine failed" >&2; exit 1; }
figures "20,000 bytes, qxprog.exe (Wine)" "$work/exe.trace" $(cat "$work/exe.txt") "$startup"

if [ -x "$host" ]; then
  /usr/bin/time -f "%e %U %S %M" -o "$work/host.txt" \
    "$host" --emulate "$board" --trace "$work/host.trace" burn "$work/image20k.bin" >"$work/host.log"
  figures "20,000 bytes, qxprog (this host)" "$work/host.trace" $(cat "$work/host.txt")
fi
