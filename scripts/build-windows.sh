#!/usr/bin/env bash
# Cross-builds the core, qxprog.exe and their tests for 64-bit Windows with
# Debian's mingw-w64, over PostgreSQL's client library built from Debian's
# sources (scripts/build-pq-windows.sh, cached like Qt), and the desktop
# program qx-usb-programmer.exe and its tests against Qt for Windows built
# from Debian's sources (scripts/build-qt-windows.sh, once per machine into
# the user's cache folder, reused from then on); QX_WINDOWS_GUI=0 leaves the
# desktop program out. Makes the setup program, runs the tests under Wine on
# emulated boards, and writes into dist/windows/: qxprog.exe with the
# database client's DLLs beside it, the program folder
# qx-usb-programmer/ (the programs, the DLLs beside them, the driver's INF)
# and qx-usb-programmer-<version>-setup.exe. Installs the toolchain, Wine
# and NSIS when missing.
#
# qxprog.exe must send the same transfers as qxprog built for this machine:
# QX_REFERENCE_QXPROG names that qxprog (scripts/test.sh passes build/qxprog);
# without it one is built in build-windows-host, without the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

packages=(
  build-essential cmake pkg-config
  libusb-1.0-0-dev libcli11-dev nlohmann-json3-dev libgtest-dev
  g++-mingw-w64-x86-64-posix wine wine64 nsis
  qt6-base-dev-tools qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
reference=${QX_REFERENCE_QXPROG:-}
if [ -z "$reference" ]; then
  cmake -S . -B build-windows-host -DCMAKE_BUILD_TYPE=Release \
    -DQX_BUILD_GUI=OFF -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=OFF
  cmake --build build-windows-host -j "$jobs" --target qxprog
  reference=build-windows-host/qxprog
fi

# The desktop program needs Qt for Windows, from the cache or built into it
# first (scripts/build-qt-windows.sh, about 30 minutes of two idle cores);
# QX_WINDOWS_GUI=0 goes without. Qt's toolchain file finds Qt for Windows and
# the host's Qt tools, then loads ours.
build=build-windows
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQX_BUILD_GUI=OFF)
# The database client for Windows, from the cache or built into it first
# (scripts/build-pq-windows.sh, about 10 minutes of two idle cores).
pq=$(bash scripts/build-pq-windows.sh | tail -n 1)
echo "PostgreSQL's client for Windows: $pq"
if [ "${QX_WINDOWS_GUI:-1}" = 1 ]; then
  qt=$(bash scripts/build-qt-windows.sh | tail -n 1)
  echo "Qt for Windows: $qt"
  toolchain=(-DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake"
             -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQX_BUILD_GUI=ON)
  build=build-windows-gui
fi
cmake -S . -B "$build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DQX_BUILD_BENCH=OFF -DQX_GTEST_SOURCE_DIR=/usr/src/googletest \
  -DQX_REFERENCE_QXPROG="$(realpath "$reference")" -DQX_PQ_WINDOWS_DIR="$pq"
cmake --build "$build" -j "$jobs"
cmake --build "$build" --target windows-setup

exe="$build/qxprog.exe"
if ! x86_64-w64-mingw32-objdump -f "$exe" | grep -q "file format pei-x86-64"; then
  echo "$exe is not a 64-bit Windows program" >&2
  exit 1
fi
# Linked statically: nothing but the system's own DLLs (PostgreSQL's client
# library is loaded from beside it when a database is used, never imported).
extra_dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
  grep -viE '^(kernel32|advapi32|msvcrt|setupapi|shell32|winusb|user32|ole32|ws2_32)\.dll$' || true)
if [ -n "$extra_dlls" ]; then
  echo "$exe needs DLLs a Windows system does not have: $extra_dlls" >&2
  exit 1
fi
# The desktop program and every DLL and plugin beside it need nothing but the
# system's DLLs and each other.
program=$build/setup-stage/bin
bash scripts/check-windows-dlls.sh "$program"

# Wine makes its Windows tree in the build on first use (console programs need
# no display). One persistent Wine server spares every test its start-up, and
# Wine's own services are started here, detached from any test: a service that
# a test's program started would hold that test's output pipe open.
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
trap 'wineserver -k || true' EXIT
wineboot -i </dev/null >"$build/wineboot.log" 2>&1
ctest --test-dir "$build" --output-on-failure -j "$jobs"

mkdir -p dist/windows
rm -rf dist/windows/qx-usb-programmer dist/windows/qx-usb-programmer-*-setup.exe dist/windows/*.dll
cp "$exe" dist/windows/qxprog.exe
cp "$pq"/bin/*.dll dist/windows/  # loaded only when a records database is used
cp -r "$program" dist/windows/qx-usb-programmer
cp "$build"/qx-usb-programmer-*-setup.exe dist/windows/
ls -l dist/windows
echo "Windows build and tests took $((SECONDS - started)) s"
