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
# Four boards for the production page, the second one faulty and the last
# plugged in while production runs; the records go to the private folder too.
board="pid=2404,bcd=011f,version=0102030405"
for lang in zh en; do
  out=docs/screenshots
  [ "$lang" = zh ] || out=docs/screenshots/$lang
  mkdir -p "$out"
  XDG_RUNTIME_DIR=$runtime XDG_DATA_HOME=$runtime/data xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$build/qx-usb-programmer" --emulate "$board,serial=QX24-0001" \
    --emulate "$board,serial=QX24-0002,stall=DATA_BYTE" --emulate "$board,serial=QX24-0003" \
    --emulate "$board,serial=QX24-0004,arrive=2500" \
    --load examples/firmware.hex \
    --load examples/osd-color.txt --load examples/osd-cmd.txt --load examples/osd-font.txt \
    --lang "$lang" --screenshots "$out"
  # Operator mode on the example job, the same four boards: mid-run and at the end of the shift.
  XDG_RUNTIME_DIR=$runtime XDG_DATA_HOME=$runtime/data xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$build/qx-usb-programmer" --emulate "$board,serial=QX24-0001" \
    --emulate "$board,serial=QX24-0002,stall=DATA_BYTE" --emulate "$board,serial=QX24-0003" \
    --emulate "$board,serial=QX24-0004,arrive=2500" \
    --job examples/line.qxjob --operator --lang "$lang" --screenshots "$out"
  ls -l "$out"
done
