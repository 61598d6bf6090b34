#!/usr/bin/env bash
# Sets up the machine, builds, and starts the desktop program on an emulated board.
# Without a display it runs under a virtual one (xvfb-run); see the README.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target qx-usb-programmer
board="pid=2404,bcd=011f,version=0102030405"
program=(build/qx-usb-programmer --emulate "$board" "$@")
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "${program[@]}"
fi
echo "No display: starting under xvfb-run (invisible; use scripts/screenshots.sh to see the pages)." >&2
exec xvfb-run -a "${program[@]}"
