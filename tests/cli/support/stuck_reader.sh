#!/bin/sh
# stuck_reader.sh COMMAND...: runs COMMAND (a qxprog run with --json) with its
# events going into a pipe whose reader takes the first line and then never
# reads again. Once a thread of the command is blocked writing to the full
# pipe it sends SIGINT, and again once the run's own thread waits behind it, and prints
# whether the command then ended within a second. Exits with its status. Linux.
set -u
fifo=$(mktemp -u "${TMPDIR:-/tmp}/qx-stuck.XXXXXX")
mkfifo "$fifo"
{ head -n 1 >/dev/null; exec sleep 60; } <"$fifo" >/dev/null 2>&1 &
reader=$!
"$@" >"$fifo" &
pid=$!
# Threads of the command blocked on the pipe, as the kernel tells.
blocked() { grep -l pipe_write /proc/"$pid"/task/*/wchan 2>/dev/null | wc -l; }
tries=0
until [ "$(blocked)" -ge 1 ] || [ $tries -ge 3000 ]; do sleep 0.01; tries=$((tries + 1)); done
kill -INT "$pid"
# The run's own thread now waits for the output the blocked board holds: seen
# waiting on a lock at twenty looks in a row, it is stuck, not passing by.
tries=0
seen=0
while [ $seen -lt 20 ] && [ $tries -lt 1000 ]; do
  if grep -q futex /proc/"$pid"/wchan 2>/dev/null; then seen=$((seen + 1)); else seen=0; fi
  sleep 0.01
  tries=$((tries + 1))
done
kill -INT "$pid"
start=$(date +%s%N)
while kill -0 "$pid" 2>/dev/null && [ $(($(date +%s%N) - start)) -lt 1000000000 ]; do sleep 0.01; done
if kill -0 "$pid" 2>/dev/null; then
  echo "still running a second after the second SIGINT"
  kill -KILL "$pid"
else
  echo "ended within a second"
fi
wait "$pid"
rc=$?
kill "$reader" 2>/dev/null
wait "$reader" 2>/dev/null
rm -f "$fifo"
exit $rc
