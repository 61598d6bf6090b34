#!/usr/bin/env bash
# A station's Windows service under Wine, as an administrator would run it:
#   station_service.sh QXPROG.exe WINEPREFIX EXAMPLES_DIR
# installed for a job on emulated boards and started, boards burnt into its
# records, stopped with a burn running (which finishes with its record; the
# stop's note offers no second Ctrl-C), and removed with nothing left
# registered; a job refused at the service's start
# stops it once with the exit status 1. Wine ends its services when its last
# ordinary process exits: a qxprog.exe waiting for a board stays alive meanwhile.
set -euo pipefail
qxprog=$1
export WINEPREFIX=$2 WINEDEBUG=-all
examples=$3

data='C:\ProgramData\QX USB Programmer'
services_key='HKLM\System\CurrentControlSet\Services'
event_sources_key="$services_key"'\EventLog\Application'
fail() { echo "FAIL: $*" >&2; exit 1; }
unix_path() { winepath -u "$1" 2>/dev/null; }
q() { wine "$qxprog" "$@" 2>&1 | tr -d '\r'; }
state_of() {  # the station's state and exit status from `service status --json`
  q service status --json | python3 -c '
import json, sys
for s in json.load(sys.stdin):
    if s["station"] == sys.argv[1]: print(s["state"], s["exit_status"])' "$1"
}
wait_for_state() {
  for _ in $(seq 1 240); do
    [ "$(state_of "$1")" = "$2" ] && return 0
    sleep 0.5
  done
  fail "$1 did not reach \"$2\": $(state_of "$1")"
}
lines_in() { [ -f "$1" ] && wc -l <"$1" || echo 0; }

# Wine's event log is its debug channel: the services this process starts
# (when Wine's are not running already) write their events to its output.
# Wine's processes of the tests before have ended once its server has (a
# persistent server, as scripts/build-windows.sh runs, never does).
# A prefix of this test's own, made afresh: Wine's service manager keeps
# services and their state, and the one that makes a prefix answers no
# service created after it (it says "does not exist"), so the prefix's Wine is
# ended once made. The keeper starts it again, the event log's debug channel
# going into a file of ours rather than ctest's pipe.
events=$(mktemp)
trap 'wineserver -k 2>/dev/null || true; rm -f "$events"' EXIT
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w
WINEDEBUG=+eventlog wine "$qxprog" --wait 3600 info >"$events" 2>&1 &
keeper=$!
trap 'kill $keeper 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -f "$events"' EXIT
trap 'exit 1' INT TERM  # a test run out of time ends its keeper too

job=$(winepath -w "$examples/line.qxjob")
records=$(unix_path "$data\\records\\wine1.jsonl")
rm -f "$records"

# Two boards present at the start: one fails at once, the other's burn is
# still running when the first record is there.
out=$(wine "$qxprog" --emulate pid=2404,bcd=011f,serial=QUICK,fail-after=20 --emulate pid=2404,bcd=011f,serial=WHOLE \
        service install --job "$job" --station wine1 | tr -d '\r') || fail "install: $out"
# The service runs from here on: the first record is waited for at once.
for _ in $(seq 1 240); do
  [ "$(lines_in "$records")" -ge 1 ] && break
  sleep 0.25
done
[ "$(lines_in "$records")" -ge 1 ] || fail "no board was burnt: $(state_of wine1)"
[ "$(lines_in "$records")" = 1 ] || fail "WHOLE's burn ended before the stop: $(cat "$records")"
wine sc stop qxprog-station-wine1 >/dev/null
wait_for_state wine1 "stopped None"
[ "$(lines_in "$records")" = 2 ] || fail "records after the stop: $(cat "$records")"
grep -q '"serial":"QUICK".*"result":"fail"' "$records" || fail "QUICK's record: $(cat "$records")"
grep -q '"serial":"WHOLE".*"result":"pass"' "$records" || fail "the running burn did not finish: $(cat "$records")"
echo "$out"
[[ $out == *'installed job "OSD demo board"'* ]] || fail "install said: $out"
[ -f "$(unix_path "$data\\jobs\\wine1\\job.qxjob")" ] || fail "no installed job"
[ -f "$(unix_path "$data\\jobs\\wine1\\osd-font.txt")" ] || fail "the job's files were not installed"
wine reg query "$event_sources_key\\qxprog-station-wine1" /v EventMessageFile >/dev/null || fail "no event source"
config=$(wine reg query "$services_key\\qxprog-station-wine1" | tr -d '\r')
grep -q 'ObjectName.*NT SERVICE\\qxprog-station-wine1' <<<"$config" || fail "not its virtual account: $config"
grep -q 'Start *REG_DWORD *0x2' <<<"$config" || fail "does not start with Windows: $config"

if grep -aq "starting Event Log Service" "$events"; then
  for line in 'station: waiting for boards' 'PASS: written, not read back' '2 boards: 1 passed, 1 failed'; do
    grep -aq "ReportEventW L\"[^\"]*$line" "$events" || fail "no event \"$line\": $(grep -a ReportEventW "$events")"
  done
  # Stopped by its stop control: no second Ctrl-C can follow, and the note says none.
  grep -aq 'ReportEventW L"[^"]*stopping: no new boards; the running burns of [^"]* finish' "$events" ||
    fail "no stop note: $(grep -a ReportEventW "$events")"
  ! grep -aqE 'ReportEventW L"[^"]*(SIGINT|Ctrl-C) again' "$events" || fail "the service's stop offers a second interrupt"
else
  echo "Wine's services were started before this test: its events are not seen here"
fi

status=$(q service status)
echo "$status"
[[ $status == *"wine1: stopped"* && $status == *"records  $data\\records\\wine1.jsonl"* ]] || fail "status: $status"

# A job changed after it was installed: the service stops once, with exit status 1.
wine "$qxprog" --emulate pid=2404,bcd=011f service install --job "$job" --station wine2 --no-start >/dev/null
echo "changed" >>"$(unix_path "$data\\jobs\\wine2\\osd-font.txt")"
wine sc start qxprog-station-wine2 >/dev/null
wait_for_state wine2 "stopped 1"

out=$(q service remove --station wine1)
echo "$out"
[[ $out == *"removed station wine1"* ]] || fail "remove said: $out"
q service remove --all
[ "$(q service status)" = "no station services installed" ] || fail "still listed: $(q service status)"
for station in wine1 wine2; do
  ! wine reg query "$services_key\\qxprog-station-$station" >/dev/null 2>&1 || fail "$station's service is still registered"
  ! wine reg query "$event_sources_key\\qxprog-station-$station" >/dev/null 2>&1 || fail "$station's event source is still there"
  [ ! -e "$(unix_path "$data\\jobs\\$station")" ] || fail "$station's job is still there"
done
[ "$(lines_in "$records")" = 2 ] || fail "the records did not stay"
echo "installed, burnt, stopped with every record, refused once and removed cleanly"
