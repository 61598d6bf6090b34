#!/usr/bin/env bash
# Pictures the desktop program's Line window for the README: a private
# PostgreSQL server (the records tests' own script), the rows of five stations
# as they write them (one burning, one waiting, one refused, one stopped, one
# silent for ten minutes), and `qx-usb-programmer --line` under a virtual
# display, into docs/screenshots/ and docs/screenshots/en/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ ! -x "$build/qx-usb-programmer" ] || [ ! -x "$build/qxprog" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target qx-usb-programmer qxprog
fi
state=$(mktemp -d)
runtime=$(mktemp -d)
trap 'bash tests/records/pg_server.sh remove "$state" >/dev/null 2>&1 || true; rm -rf "$state" "$runtime"' EXIT
bash tests/records/pg_server.sh setup "$state"
url=$(cat "$state/conninfo")
# The first connection makes the schema.
"$build/qxprog" line --json --records-db "$url" >/dev/null
sha=9cfd2e8c1b5d4a7f6e3b2a1908f7e6d5c4b3a29180f7e6d5c4b3a29180f7e6d5
psql "$url" -v ON_ERROR_STOP=1 -q <<SQL
INSERT INTO qx_stations (host, station, job_name, job_sha256, job_version, state, burning, passed, failed,
                         last_failure, last_action, started_at, changed_at, heartbeat) VALUES
  ('line-3', 'station-1', 'tv-main', '$sha', '1.4', 'burning', 3, 412, 6, 'vanished', 'reseat_retry',
   now() - interval '3 hours', now(), now()),
  ('line-3', 'station-2', 'tv-main', '$sha', '1.4', 'waiting', 0, 398, 2, 'checksum_mismatch', 'set_aside',
   now() - interval '3 hours', now() - interval '40 seconds', now() - interval '4 seconds'),
  ('line-3', 'station-3', 'tv-main', '$sha', '1.4', 'refused', 0, 0, 0, '', '',
   now() - interval '20 minutes', now() - interval '20 minutes', now() - interval '2 seconds'),
  ('line-4', 'station-1', 'monitor-osd', '$sha', '2.0', 'stopped', 0, 120, 0, '', '',
   now() - interval '5 hours', now() - interval '1 hour', now() - interval '1 hour'),
  ('line-4', 'station-2', 'monitor-osd', '$sha', '2.0', 'burning', 1, 233, 9, 'refused', 'set_aside',
   now() - interval '5 hours', now() - interval '10 minutes', now() - interval '10 minutes');
SQL
for lang in zh en; do
  out=docs/screenshots
  [ "$lang" = zh ] || out=docs/screenshots/$lang
  mkdir -p "$out"
  XDG_RUNTIME_DIR=$runtime XDG_DATA_HOME=$runtime/data XDG_CONFIG_HOME=$runtime/config \
    xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
    "$build/qx-usb-programmer" --line "$url" --lang "$lang" --screenshots "$out"
  ls -l "$out/line-window.png"
done
