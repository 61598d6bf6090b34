#!/usr/bin/env bash
# Run by hand, not by CI: the records database's cost, against a private
# PostgreSQL server started for the run (tests/records/pg_server.sh) and
# removed at its end.
#  1. records forwarded per second from a journal of 100,000 records, then the
#     same 100,000 records by `qxprog records push` and the same rows by
#     `psql \copy` (the server's own limit), each into a fresh database:
#     wall, CPU and peak memory side by side from one run each;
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

psql -q "$url" -c "\\copy qx_records TO '$work/rows.csv' CSV"
: >"$work/empty.jsonl"
for name in qx_push qx_copy; do
  psql -q "$admin" -c "CREATE DATABASE $name"
  "$build/qxprog" records push "$work/empty.jsonl" --records-db "${admin/dbname=postgres/dbname=$name}" >/dev/null
done
timed() {
  local name=$1
  shift
  /usr/bin/time -f '%e s wall %U+%S s CPU %M KiB' -o "$work/time.txt" "$@" >/dev/null
  printf "%-40s %s\n" "$name" "$(cat "$work/time.txt")"
}
timed "qxprog records push, 100,000 records" \
  "$build/qxprog" records push "$work/bench.jsonl" --records-db "${admin/dbname=postgres/dbname=qx_push}"
timed "psql \\copy, the same 100,000 rows" \
  psql -q "${admin/dbname=postgres/dbname=qx_copy}" -c "\\copy qx_records FROM '$work/rows.csv' CSV"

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
