#!/usr/bin/env bash
# The desktop program for Windows under Wine, on a virtual display, on emulated
# boards: loads the example files through its pages, runs production on eight
# boards (the second one faulty) and saves a PNG of each page into
# docs/screenshots/windows/ (the system's own texts) and
# docs/screenshots/windows/en/ (English). Uses what
# QX_WINDOWS_GUI=1 scripts/build-windows.sh built in build-windows-gui/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-windows-gui}
exe=$build/qx-usb-programmer.exe
if [ ! -f "$exe" ]; then
  echo "$exe is missing: run QX_WINDOWS_GUI=1 scripts/build-windows.sh first" >&2
  exit 1
fi
export WINEPREFIX=${WINEPREFIX:-$PWD/$build/wineprefix} WINEDEBUG=-all
windows_path() { winepath -w "$1"; }

board="pid=2404,bcd=011f,version=0102030405"
boards=()
for port in 1 2 3 4 5 6 7 8; do
  spec="$board,port=$port,serial=QX24-000$port"
  [ "$port" = 2 ] && spec+=",stall=DATA_BYTE"
  [ "$port" = 8 ] && spec+=",arrive=2500"
  boards+=(--emulate "$spec")
done
for lang in zh en; do
  out=docs/screenshots/windows
  [ "$lang" = zh ] || out=docs/screenshots/windows/$lang
  mkdir -p "$out"
  # A Wine server of this display's own (the build's one has none): the
  # program's windows go to it.
  wineserver -k 2>/dev/null || true
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash -c '
    wine "$@"; status=$?; wineserver -w; exit $status' wine \
    "$exe" "${boards[@]}" \
    --load "$(windows_path examples/firmware.hex)" \
    --load "$(windows_path examples/osd-color.txt)" --load "$(windows_path examples/osd-cmd.txt)" \
    --load "$(windows_path examples/osd-font.txt)" \
    --lang "$lang" --screenshots "$(windows_path "$out")"
  ls -l "$out"
done
