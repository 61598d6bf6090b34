#!/usr/bin/env bash
# The line's database from qxprog.exe under Wine, against a real PostgreSQL on
# the loopback address (tests/records/pg_server.sh in its TCP mode, for Wine
# has no Unix sockets), over TLS with verify-full:
#   - a name the server's certificate does not hold is refused, and says why;
#   - a station's records reach the server exactly once through a stop and a
#     start of the server mid-run; `burn --all` with a database alone keeps a
#     journal of that database's own; `records push` stores a journal once;
#   - `line --json` shows the Windows station, and `report --json` over the
#     same records equals the report of qxprog built for the host.
#   records_db.sh QXPROG_EXE RUNNER REFERENCE_QXPROG PG_SCRIPT PG_STATE WORK_DIR EXAMPLES_DIR
# RUNNER is the emulator's command line, "|"-separated. Exits 77 (skipped)
# without libpq.dll beside qxprog.exe or without a host qxprog.
set -euo pipefail
qxprog=$1 reference=$3 pg=$4 state=$5 work=$6 examples=$7
IFS='|' read -r -a runner <<<"$2"
prefix=
for word in "${runner[@]}"; do [[ $word != WINEPREFIX=* ]] || prefix=${word#WINEPREFIX=}; done
[ -f "$(dirname "$qxprog")/libpq.dll" ] || { echo "no libpq.dll beside $qxprog (QX_PQ_WINDOWS_DIR): skipped"; exit 77; }
[ -x "$reference" ] || { echo "no host qxprog to compare the report with (QX_REFERENCE_QXPROG): skipped"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }
exe() { "${runner[@]}" "$qxprog" "$@"; }
# Forward slashes: a backslash in a libpq key=value string escapes the next character.
windows_path() { printf 'Z:%s' "$1"; }
# Polls a condition (a command) for up to $1 seconds.
wait_for() {
  local limit=$1
  shift
  for ((tenth = 0; tenth < limit * 10; tenth++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
query() { psql "$(cat "$state/conninfo") dbname=qx_wine" -Atc "$1"; }

psql "$(cat "$state/conninfo")" -q -c "DROP DATABASE IF EXISTS qx_wine WITH (FORCE)" -c "CREATE DATABASE qx_wine"
port=$(cat "$state/port")
tls="sslmode=verify-full sslrootcert"
url="host=localhost port=$port dbname=qx_wine user=qxtest passfile=$(windows_path "$state/pgpass") $tls=$(windows_path "$state/ca.crt")"
host_url="host=localhost port=$port dbname=qx_wine user=qxtest passfile=$state/pgpass $tls=$state/ca.crt"
cp "$examples/firmware.bin" fw.bin

# verify-full: the certificate's name is checked, and a wrong one refused with the reason.
wrong=${url/host=localhost/host=127.0.0.1}
if exe report --records-db "$wrong" --json >wrong.out 2>wrong.err; then
  fail "a server whose certificate names another host was accepted"
fi
grep -q 'does not match host name "127.0.0.1"' wrong.err || fail "no reason for the refusal: $(cat wrong.err)"

# A station burning while the server stops and starts again. What its drain
# at the end could not store (a slow machine restarts the server late) goes
# with `records push`, as with the next run: stored once either way.
boards=()
for i in $(seq 0 23); do boards+=(--emulate "pid=2404,bcd=011f,serial=W$i,arrive=$((i * 1000))"); done
exe station fw.bin --records j.jsonl --json --records-db "$url" --name win-station --count 24 "${boards[@]}" \
  >station.out 2>station.err &
station=$!
lines() { [ -f j.jsonl ] && wc -l <j.jsonl || echo 0; }
at_least() { [ "$(lines)" -ge "$1" ]; }
seen() { grep -q "$1" station.out; }
wait_for 60 seen '"state":"connected"' || fail "the station never connected: $(cat station.out station.err)"
wait_for 120 at_least 2 || fail "no boards burnt"
# The line view sees the Windows station while it runs.
exe line --json --records-db "$url" >line.json
grep -q '"station":"win-station"' line.json || fail "line --json lacks the station: $(cat line.json)"
bash "$pg" stop "$state"
wait_for 120 seen '"event":"records_db","state":"unreachable"' || { bash "$pg" start "$state"; fail "never unreachable"; }
away=$(lines)
wait_for 120 at_least $((away + 1)) || { bash "$pg" start "$state"; fail "no boards burnt while the server was away"; }
bash "$pg" start "$state"
wait "$station" || fail "the station ended with $?: $(cat station.err)"
[ "$(lines)" = 24 ] || fail "$(lines) records in the journal, 24 boards"
if ! grep -q '"state":"caught_up"' station.out; then
  echo "the station ended before the server was back: its journal is pushed"
  exe records push j.jsonl --records-db "$url" >/dev/null
fi
stored=$(query "SELECT count(*), count(DISTINCT record_id), count(DISTINCT serial) FROM qx_records")
[ "$stored" = "24|24|24" ] || fail "stored (records|ids|serials): $stored, 24 boards"

# A database alone: the journal of that database's own, in the user's application data.
exe burn --all fw.bin --records-db "$url" --emulate pid=2404,serial=A1 --emulate pid=2404,serial=A2 >/dev/null
[ "$(query "SELECT count(*) FROM qx_records WHERE serial LIKE 'A%'")" = 2 ] || fail "burn --all stored no records"
own=$(find "$prefix/drive_c/users" -path "*QX USB Programmer/records-*.jsonl" | head -n 1)
[ -n "$own" ] && grep -q '"serial":"A2"' "$own" || fail "no journal of the database's own under %APPDATA%"

# A journal of a station that had no database, pushed twice: stored once.
exe burn --all fw.bin --records offline.jsonl --emulate pid=2404,serial=P1 --emulate pid=2404,serial=P2 >/dev/null
exe records push offline.jsonl --records-db "$url" >push1.out
exe records push offline.jsonl --records-db "$url" >push2.out
[ "$(query "SELECT count(*) FROM qx_records WHERE serial LIKE 'P%'")" = 2 ] || fail "records push: $(cat push1.out)"

# The report over the same records, from each build, in one zone.
exe report --records-db "$url" --json --tz UTC | tr -d '\r' >report.exe.json
"$reference" report --records-db "$host_url" --json --tz UTC >report.host.json
cmp -s report.exe.json report.host.json || fail "the reports differ: $(diff report.exe.json report.host.json | head)"
grep -q '"attempts":28' report.exe.json || fail "the report does not count 28 burns: $(head -c 400 report.exe.json)"
# In a zone with summer time: Windows' rules for the machine's zone give the
# Linux build's hours and times (the zone's name differs: Windows' own zone
# goes to the database as a POSIX rule where it has no ICU).
unnamed() { tr -d '\r' | sed 's/"time_zone":"[^"]*"//'; }
TZ=Europe/Berlin exe report --records-db "$url" --json --since 2026-01-01 | unnamed >berlin.exe.json
TZ=Europe/Berlin "$reference" report --records-db "$host_url" --json --since 2026-01-01 | unnamed >berlin.host.json
cmp -s berlin.exe.json berlin.host.json || fail "the reports in Berlin differ: $(diff berlin.exe.json berlin.host.json | head)"
exe report --records-db "$url" --tz UTC --html "$(windows_path "$work/report.html")" >/dev/null
grep -q "<svg" report.html || fail "report --html wrote no charts"
echo "qxprog.exe and the records database: all checks passed"
