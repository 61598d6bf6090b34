#!/usr/bin/env bash
# Run by hand, not by CI: forwarding 100,000 records to PostgreSQL by
# `qxprog.exe records push` under Wine, beside the Linux build's `qxprog
# records push` and `psql \copy` of the same rows (the server's own limit),
# each into a fresh database over TCP with TLS on the loopback address (a
# private server, tests/records/pg_server.sh's TCP mode): wall, CPU and peak
# memory from one run each; then `qxprog.exe --version`'s start-up.
#   bench/wine_records_bench.sh [Linux build folder] [Windows build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
windows=$(realpath "${2:-build-windows}")
[ -f "$windows/libpq.dll" ] || { echo "no libpq.dll in $windows (QX_PQ_WINDOWS_DIR)" >&2; exit 1; }
work=$(mktemp -d)
state="$work/pg"
export WINEPREFIX="$windows/wineprefix" WINEDEBUG=-all
wineserver -p 2>/dev/null || true  # one persistent server: no run pays for its start
trap 'bash "$here/../tests/records/pg_server.sh" remove "$state"; rm -rf "$work"' EXIT
bash "$here/../tests/records/pg_server.sh" setup "$state" tcp
admin=$(cat "$state/conninfo")
tcp="host=localhost port=$(cat "$state/port") user=qxtest sslmode=require"

# 100,000 records made from one real record: serials and record IDs of their own.
cp "$here/../examples/firmware.bin" "$work/fw.bin"
(cd "$work" && "$build/qxprog" burn --all fw.bin --records one.jsonl --emulate pid=2404,serial=S >/dev/null)
awk '{ for (i = 0; i < 100000; i++) { line = $0
         sub(/"serial":"S"/, sprintf("\"serial\":\"S%06d\"", i), line)
         sub(/"record_id":"[^"]*"/, sprintf("\"record_id\":\"00000000-0000-4000-8000-%012d\"", i), line)
         print line } }' "$work/one.jsonl" >"$work/bench.jsonl"

: >"$work/empty.jsonl"
for name in qx_linux qx_wine qx_copy; do
  psql -q "$admin" -c "CREATE DATABASE $name"
  "$build/qxprog" records push "$work/empty.jsonl" --records-db "$tcp dbname=$name passfile=$state/pgpass" >/dev/null
done
timed() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >/dev/null
  local wall user sys rss
  read -r wall user sys rss <"$work/time.txt"
  printf "%-44s wall %6.2f s  cpu %6.2f s  rss %6.1f MiB\n" "$name" "$wall" "$(echo "$user + $sys" | bc)" \
    "$(echo "scale=1; $rss / 1024" | bc)"
}
timed "qxprog records push (Linux), 100,000" \
  "$build/qxprog" records push "$work/bench.jsonl" --records-db "$tcp dbname=qx_linux passfile=$state/pgpass"
timed "qxprog.exe records push (Wine), 100,000" \
  wine "$windows/qxprog.exe" records push "Z:$work/bench.jsonl" --records-db "$tcp dbname=qx_wine passfile=Z:$state/pgpass"
psql -q "$admin dbname=qx_linux" -c "\\copy qx_records TO '$work/rows.csv' CSV"
timed "psql \\copy, the same 100,000 rows" psql -q "$tcp dbname=qx_copy passfile=$state/pgpass" \
  -c "\\copy qx_records FROM '$work/rows.csv' CSV"
for name in qx_linux qx_wine qx_copy; do
  printf "%-10s %s rows\n" "$name" "$(psql -Atq "$admin dbname=$name" -c "SELECT count(*) FROM qx_records")"
done
for round in 1 2 3; do timed "qxprog.exe --version (Wine)" wine "$windows/qxprog.exe" --version; done
