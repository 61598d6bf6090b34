#!/usr/bin/env bash
# Starts the desktop program under a virtual display on emulated boards, opens
# the example files through its pages, runs production on every board and
# saves a PNG of each page into docs/screenshots/ (the system's own texts) and
# docs/screenshots/en/ (English).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ ! -x "$build/qx-usb-programmer" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target qx-usb-programmer
fi
# A private runtime directory, so a running copy of the program does not refuse this one.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
# Eight boards for the production page (maximised, as on a line monitor), one
# in each port of hub 1, the second one faulty and the last plugged in while
# production runs; the records and settings go to the private folder too. The
# program saves each picture only once the state it shows has come.
board="pid=2404,bcd=011f,version=0102030405"
boards=()
for port in 1 2 3 4 5 6 7 8; do
  spec="$board,port=$port,serial=QX24-000$port"
  [ "$port" = 2 ] && spec+=",stall=DATA_BYTE"
  [ "$port" = 8 ] && spec+=",arrive=2500"
  boards+=(--emulate "$spec")
done
# A copy of the example job whose firmware changed after the job was made.
changed=$runtime/changed-job
mkdir -p "$changed"
cp examples/line.qxjob examples/firmware.hex examples/osd-*.txt "$changed/"
printf ':00000001FF\n' >>"$changed/firmware.hex"
# Each language has records of its own: boards that passed in the first run
# would be held as re-burns in the second.
for lang in zh en; do
  out=docs/screenshots
  [ "$lang" = zh ] || out=docs/screenshots/$lang
  mkdir -p "$out"
  XDG_RUNTIME_DIR=$runtime XDG_DATA_HOME=$runtime/$lang/data XDG_CONFIG_HOME=$runtime/$lang/config \
    xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
    "$build/qx-usb-programmer" "${boards[@]}" \
    --load examples/firmware.hex \
    --load examples/osd-color.txt --load examples/osd-cmd.txt --load examples/osd-font.txt \
    --lang "$lang" --screenshots "$out"
  # Operator mode on the example job, five boards: mid-run and at the end of
  # the shift, one board refusing data (set it aside) and one gone mid-burn
  # (re-seat it and burn it again).
  XDG_RUNTIME_DIR=$runtime XDG_DATA_HOME=$runtime/$lang/data XDG_CONFIG_HOME=$runtime/$lang/config \
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$build/qx-usb-programmer" --emulate "$board,serial=QX24-0001" \
    --emulate "$board,serial=QX24-0002,stall=DATA_BYTE" --emulate "$board,serial=QX24-0003" \
    --emulate "$board,serial=QX24-0004,arrive=2500" --emulate "$board,serial=QX24-0005,fail-after=2000" \
    --job examples/line.qxjob --operator --lang "$lang" --screenshots "$out"
  # The same job with its firmware changed since it was made: refused, as the operator sees it.
  XDG_RUNTIME_DIR=$runtime XDG_DATA_HOME=$runtime/$lang/data XDG_CONFIG_HOME=$runtime/$lang/config \
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$build/qx-usb-programmer" --emulate "$board,serial=QX24-0001" \
    --job "$changed/line.qxjob" --operator --lang "$lang" --screenshots "$out"
  ls -l "$out"
done
