#!/usr/bin/env bash
# Run by hand, not by CI: how close qxprog burn comes to the time the protocol's
# own waits take. For each burn it prints the wall time, the sum of the delay
# and sleep lines of its trace, and their ratio (1.0 is no overhead at all).
#   bench/burn_ratio.sh [path/to/qxprog]
set -euo pipefail

qxprog=${1:-build/qxprog}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 32768 /dev/urandom >"$work/image32k.bin"
head -c 262144 /dev/urandom >"$work/image256k.bin"

burn() {
  local name=$1 board=$2 image=$3
  local start end
  start=$(date +%s%N)
  "$qxprog" --emulate "$board" --trace "$work/trace.txt" burn "$image" >"$work/log.txt"
  end=$(date +%s%N)
  awk -v name="$name" -v wall_ns=$((end - start)) '
    /^delay / { waits_us += $2 }
    /^sleep / { waits_us += $2 * 1000 }
    END {
      wall_s = wall_ns / 1e9; waits_s = waits_us / 1e6
      printf "%-34s wall %7.3f s   waits %7.3f s   ratio %.4f\n", name, wall_s, waits_s, wall_s / waits_s
    }' "$work/trace.txt"
}

burn "32 KiB, byte stream (bcd 011f)" "pid=1234,bcd=011f" "$work/image32k.bin"
burn "256 KiB, packet stream (bcd 03ff)" "pid=1234,bcd=03ff" "$work/image256k.bin"
