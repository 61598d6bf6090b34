#!/usr/bin/env bash
# Run by hand, not by CI: `qxprog report` over a simulated year of a line of
# 8 stations (1,000,000 records: slots, jobs, products, retries and failures
# of every kind), from the records database (counted by the server) and from
# the journals, against a private PostgreSQL server started for the run
# (tests/records/pg_server.sh) and removed at its end. Prints wall, CPU and
# peak memory of each report from one run.
#   [ROUNDS=3] bench/report_bench.sh [build folder] [records]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
# KEEP=1 leaves the server and its records for a look at the plans.
records=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
state="$work/pg"
trap 'bash "$here/../tests/records/pg_server.sh" remove "$state"; rm -rf "$work"' EXIT
bash "$here/../tests/records/pg_server.sh" setup "$state"
admin=$(cat "$state/conninfo")
psql -q "$admin" -c "CREATE DATABASE qx_bench"
url=${admin/dbname=postgres/dbname=qx_bench}

python3 - "$work" "$records" <<'PY'
import json, random, sys, uuid
folder, total = sys.argv[1], int(sys.argv[2])
random.seed(32)
kinds = ["refused", "vanished", "timed_out", "checksum_mismatch", "open_failed", "file_fault", "job_fault", "stopped"]
start = 1767225600  # 2026-01-01T00:00:00Z
per_station = total // 8
for s in range(8):
    host = "line-%d" % (s + 1)
    t = start + s * 7
    serial = 0
    with open("%s/%s.jsonl" % (folder, host), "w") as out, open("%s/%s.tsv" % (folder, host), "w") as table:
        made = 0
        while made < per_station:
            # Two shifts a day, six days a week; a board every 30 s or so.
            t += random.randint(20, 40)
            day, second = divmod(t - start, 86400)
            if day % 7 == 6 or second < 6 * 3600 or second >= 22 * 3600:
                t += 3600
                continue
            serial += 1
            slot = "Port_#%04d.Hub_#0001" % random.randint(1, 8)
            worn = slot.endswith("0005.Hub_#0001") and s == 3
            for attempt in range(3):
                passed = random.random() > (0.3 if worn else 0.05)
                r = {"time": "%sZ" % __import__("datetime").datetime.utcfromtimestamp(t).isoformat(),
                     "host": host, "serial": "L%d-%07d" % (s, serial), "pid": "2404" if s < 6 else "2202",
                     "result": "pass" if passed else "fail", "seconds": round(random.uniform(8, 14), 3),
                     "job_name": "osd-%d.qxjob" % (1 + (day // 90) % 2), "location": slot,
                     "record_id": str(uuid.UUID(int=random.getrandbits(128), version=4))}
                if not passed:
                    r["failure"] = random.choice(kinds)
                    r["action"] = "reseat_retry"
                line = json.dumps(r)
                out.write(line + "\n")
                table.write("\t".join([r["record_id"], r["time"], host, r["serial"], "t" if passed else "f",
                                       str(r["seconds"]), line.replace("\\", "\\\\")]) + "\n")
                made += 1
                if passed or made >= per_station:
                    break
                t += random.randint(20, 40)
PY
journals=()
for f in "$work"/line-*.jsonl; do
  journals+=(--records "$f")
done
# The schema as the program makes it, then the records in bulk (the server fills the typed columns and,
# by its insert trigger, the boards, retries and quarter hours the report reads).
"$build/qxprog" report --records-db "$url" >/dev/null
for f in "$work"/line-*.tsv; do
  psql -q "$url" -c "\\copy qx_records (record_id, time, host, serial, passed, seconds, record) FROM '$f'"
done
psql -q "$url" -c "VACUUM ANALYZE"
[ -z "${KEEP:-}" ] || { echo "kept: $url"; trap - EXIT; }
echo "records: $(psql -At "$url" -c 'SELECT count(*) FROM qx_records')"

postmaster=$(head -n 1 "$(cat "$state/cluster")/data/postmaster.pid")
# CPU seconds of the server's finished children (fields 16 and 17 of /proc's stat, in clock ticks).
server_cpu() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.2f", ($14 + $15) / tick }' "/proc/$postmaster/stat"
}
measure() {
  local name=$1 before
  shift
  before=$(server_cpu)
  /usr/bin/time -f '%e s wall %U+%S s CPU %M KiB' -o "$work/time.txt" "$build/qxprog" report --tz UTC --json "$@" \
    >"$work/$name.json"
  sleep 0.5  # the server reaps the report's backend just after qxprog leaves
  printf '%-22s %s, server %s s CPU\n' "$name" "$(cat "$work/time.txt")" \
    "$(awk -v a="$before" -v b="$(server_cpu)" 'BEGIN { printf "%.2f", b - a }')"
}
for round in $(seq "${ROUNDS:-1}"); do
  measure "database" --records-db "$url"
  measure "journals" "${journals[@]}"
done
python3 -c "import json,sys; a,b=(json.load(open(f)) for f in sys.argv[1:]); [d.pop('sources') for d in (a,b)]; \
print('same figures' if a == b else 'FIGURES DIFFER')" "$work/database.json" "$work/journals.json"
