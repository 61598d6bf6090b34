#!/bin/sh
# signal_on_events.sh EVENTS SIGNAL:TEXT... -- COMMAND...
# Runs COMMAND (a qxprog run with --json) and reads its events as they come:
# at the first line holding TEXT it sends SIGNAL to the command, then waits
# for the next pair's TEXT, in order. Every line goes to the file EVENTS; the
# exit status is the command's. TEXT holds no blank.
set -u
events=$1
shift
steps=
while [ "$1" != "--" ]; do
  steps="$steps $1"
  shift
done
shift
fifo=$(mktemp -u "${TMPDIR:-/tmp}/qx-events.XXXXXX")
mkfifo "$fifo"
: >"$events"
"$@" >"$fifo" &
pid=$!
{
  for step in $steps; do
    signal=${step%%:*}
    text=${step#*:}
    while IFS= read -r line; do
      printf '%s\n' "$line" >>"$events"
      case $line in
        *"$text"*) kill -s "$signal" "$pid"; break ;;
      esac
    done
  done
  cat >>"$events"
} <"$fifo"
wait "$pid"
rc=$?
rm -f "$fifo"
exit $rc
