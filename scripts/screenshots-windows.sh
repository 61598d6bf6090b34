#!/usr/bin/env bash
# The desktop program for Windows under Wine, on a virtual display, on emulated
# boards: loads the example files through its pages, runs production on eight
# boards (the second one faulty) after a burn on the firmware page, and saves
# a PNG of each page into
# docs/screenshots/windows/ (the system's own texts) and
# docs/screenshots/windows/en/ (English). Uses what
# scripts/build-windows.sh built in build-windows-gui/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-windows-gui}
exe=$build/qx-usb-programmer.exe
if [ ! -f "$exe" ]; then
  echo "$exe is missing: run scripts/build-windows.sh first" >&2
  exit 1
fi
# A Windows tree of the screenshots' own: the tests' tree draws into Wine's
# null display, this one into the virtual display's X server. Wine reads the
# machine's fonts (Debian's fonts-arphic-uming for the Chinese texts). Wine's
# own text drawing cuts off the tops of that face's small unsmoothed letters,
# as the window's texts are drawn: Qt draws them itself (its FreeType engine).
export WINEPREFIX=$PWD/$build/wineprefix-display WINEDEBUG=-all
export WINEQT_QPA_PLATFORM="windows:fontengine=freetype"
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
fi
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
  # The Wine server starts on the virtual display and ends with it. The files
  # are named as a user in the clone's folder would type them.
  wineserver -k 2>/dev/null || true
  wineserver -w
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash -c '
    wine "$@"; status=$?; wineserver -k; wineserver -w; exit $status' wine \
    "$exe" "${boards[@]}" \
    --load 'examples\firmware.hex' \
    --load 'examples\osd-color.txt' --load 'examples\osd-cmd.txt' --load 'examples\osd-font.txt' \
    --lang "$lang" --screenshots "$(windows_path "$out")"
  ls -l "$out"
done
