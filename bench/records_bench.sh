#!/usr/bin/env bash
# Run by hand, not by CI: the records database's cost, against a private
# PostgreSQL server started for the run (tests/records/pg_server.sh) and
# removed at its end.
#  1. records forwarded per second from a journal of 100,000 records;
#  2. a station burning eight emulated boards (32 KiB byte stream, --count 8) with
#     the forwarder and without it: wall, CPU and peak memory side by side.
#   bench/records_bench.sh [build folder]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
state="$work/pg"
trap 'bash "$here/../tests/records/pg_server.sh" remove "$state"; rm -rf "$work"' EXIT
bash "$here/../tests/records/pg_server.sh" setup "$state"
admin=$(cat "$state/conninfo")
psql -q "$admin" -c "CREATE DATABASE qx_bench"
url=${admin/dbname=postgres/dbname=qx_bench}

"$build/bench/RecordsForwardBench" "$url" "$work"

head -c 32768 /dev/urandom >"$work/image32k.bin"
boards=()
for i in 1 2 3 4 5 6 7 8; do boards+=(--emulate "pid=1234,bcd=011f,serial=B$i"); done
measure() {
  local name=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$build/qxprog" "${boards[@]}" station "$work/image32k.bin" \
    --count 8 --records "$work/$name.jsonl" "$@" >"$work/log.txt"
  local wall user sys rss
  read -r wall user sys rss <"$work/time.txt"
  printf "%-28s wall %6.3f s  cpu %6.3f s  cpu/wall %.3f  rss %6.1f MiB\n" "$name" "$wall" \
    "$(echo "$user + $sys" | bc)" "$(echo "scale=3; ($user + $sys) / $wall" | bc)" "$(echo "scale=1; $rss / 1024" | bc)"
}
for round in 1 2 3; do
  measure "8 boards, journal only"
  measure "8 boards, with forwarder" --records-db "$url"
done
