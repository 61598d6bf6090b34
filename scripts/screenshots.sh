#!/usr/bin/env bash
# Starts the desktop program under a virtual display on an emulated board,
# opens the example files through its pages and saves a PNG of each page into
# docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ ! -x "$build/qx-usb-programmer" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target qx-usb-programmer
fi
out=docs/screenshots
mkdir -p "$out"
# A private runtime directory, so a running copy of the program does not refuse this one.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$build/qx-usb-programmer" --emulate "pid=2404,bcd=011f,version=0102030405" \
  --load examples/firmware.hex \
  --load examples/osd-color.txt --load examples/osd-cmd.txt --load examples/osd-font.txt \
  --screenshots "$out"
ls -l "$out"
