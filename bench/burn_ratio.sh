#!/usr/bin/env bash
# Run by hand, not by CI: how close qxprog burn comes to the time the protocol's
# own waits take, and what it costs the machine. For each burn it prints, from
# one run, the wall time, the sum of the delay and sleep lines of its trace
# (the protocol's floor), wall / floor, the CPU time (user + system), CPU / wall
# and the peak resident memory.
#   bench/burn_ratio.sh [path/to/qxprog]
set -euo pipefail

qxprog=${1:-build/qxprog}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 32768 /dev/urandom >"$work/image32k.bin"
head -c 262144 /dev/urandom >"$work/image256k.bin"

# measure NAME TRACE QXPROG-ARGUMENTS...: runs qxprog once and prints its
# figures against the waits in TRACE; its wall time is left in $wall.
measure() {
  local name=$1 trace=$2
  shift 2
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$qxprog" "$@" >"$work/log.txt"
  local user sys rss_kib
  read -r wall user sys rss_kib <"$work/time.txt"
  awk -v name="$name" -v wall="$wall" -v cpu="$(echo "$user + $sys" | bc)" -v rss="$rss_kib" '
    /^delay / { waits_us += $2 }
    /^sleep / { waits_us += $2 * 1000 }
    END {
      waits = waits_us / 1e6
      printf "%-40s wall %7.3f s  floor %7.3f s  wall/floor %.4f  cpu %6.3f s  cpu/wall %.3f  rss %6.1f MiB\n",
             name, wall, waits, wall / waits, cpu, cpu / wall, rss / 1024
    }' "$trace"
}

measure "32 KiB, byte stream (bcd 011f)" "$work/trace.txt" \
  --emulate pid=1234,bcd=011f --trace "$work/trace.txt" burn "$work/image32k.bin"
one_board=$wall
measure "256 KiB, packet stream (bcd 03ff)" "$work/trace.txt" \
  --emulate pid=1234,bcd=03ff --trace "$work/trace.txt" burn "$work/image256k.bin"

# Eight boards in one batch: the floor is one board's (they burn in parallel),
# the CPU figure is all eight together (cpu/wall is then the cores used), and
# the last line compares the batch's wall with the single 32 KiB burn's.
boards=()
for i in 1 2 3 4 5 6 7 8; do boards+=(--emulate "pid=1234,bcd=011f,serial=B$i"); done
measure "8 boards, 32 KiB byte stream, --all" "$work/batch.2f61_1234.b1" \
  "${boards[@]}" --trace "$work/batch" burn "$work/image32k.bin" --all
echo "8 boards' wall / one board's: $(echo "scale=3; $wall / $one_board" | bc)"
