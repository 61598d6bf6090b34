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

# burn NAME IMAGE QXPROG-ARGUMENTS...: the trace goes to $work/trace.txt.
burn() {
  local name=$1 image=$2
  shift 2
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" \
    "$qxprog" "$@" --trace "$work/trace.txt" burn "$image" >"$work/log.txt"
  read -r wall user sys rss_kib <"$work/time.txt"
  echo "$wall" >"$work/wall-$name.txt"
  awk -v name="$name" -v wall="$wall" -v cpu="$(echo "$user + $sys" | bc)" -v rss="$rss_kib" '
    /^delay / { waits_us += $2 }
    /^sleep / { waits_us += $2 * 1000 }
    END {
      waits = waits_us / 1e6
      printf "%-40s wall %7.3f s  floor %7.3f s  wall/floor %.4f  cpu %6.3f s  cpu/wall %.3f  rss %6.1f MiB\n",
             name, wall, waits, wall / waits, cpu, cpu / wall, rss / 1024
    }' "$work/trace.txt"
}

burn "32 KiB, byte stream (bcd 011f)" "$work/image32k.bin" --emulate pid=1234,bcd=011f
burn "256 KiB, packet stream (bcd 03ff)" "$work/image256k.bin" --emulate pid=1234,bcd=03ff

# Eight boards in one batch: the floor is one board's (they burn in parallel),
# the CPU figure is all eight together (cpu/wall is then the cores used), and
# the last figure compares the batch's wall with the single 32 KiB burn's.
board=pid=1234,bcd=011f
boards=()
for i in 1 2 3 4 5 6 7 8; do boards+=(--emulate "$board,serial=B$i"); done
/usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" \
  "$qxprog" "${boards[@]}" --trace "$work/batch" burn "$work/image32k.bin" --all >"$work/log.txt"
read -r wall user sys rss_kib <"$work/time.txt"
one_board=$(cat "$work/wall-32 KiB, byte stream (bcd 011f).txt")
awk -v wall="$wall" -v one="$one_board" -v cpu="$(echo "$user + $sys" | bc)" -v rss="$rss_kib" '
  /^delay / { waits_us += $2 }
  /^sleep / { waits_us += $2 * 1000 }
  END {
    waits = waits_us / 1e6
    printf "%-40s wall %7.3f s  floor %7.3f s  wall/floor %.4f  cpu %6.3f s  cpu/wall %.3f  rss %6.1f MiB  wall/one board %.3f\n",
           "8 boards, 32 KiB byte stream, --all", wall, waits, wall / waits, cpu, cpu / wall, rss / 1024, wall / one
  }' "$work/batch.b1"
