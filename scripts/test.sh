#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: one Release build with
# Debian's flags serves both the tests and the Debian package, then the core's
# and the USB tests again under the address and undefined-behaviour sanitizers
# and under the thread sanitizer, then the fuzz targets for a short bounded
# time each (a clang build of their own), then the package built first is
# checked, then the Windows build under Wine (scripts/build-windows.sh), with
# the desktop program for Windows unless QX_WINDOWS_GUI=0. The libraries for
# Windows it needs (PostgreSQL's client and Qt) are built once per machine
# (into the user's cache folder) at low priority beside all the other stages,
# taking the time they leave idle.
#
# CI stops a run at 90 minutes. The libraries' build gets until
# QX_QT_BUDGET_MINUTES (65) after the start; a machine too slow for that stops
# it (a later run resumes it), and the Windows stage then goes without the
# desktop program and says so at the end. Each stage's time is shown at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
stage_times=()
stage_done() { stage_times+=("$(printf '%-44s %5d s' "$1" $((SECONDS - stage_started)))"); stage_started=$SECONDS; }
stage_started=$SECONDS
bash scripts/setup.sh
stage_done "setup"

mkdir -p build
windows_gui=${QX_WINDOWS_GUI:-1}
windows_notice=
# The Windows stage's libraries (PostgreSQL's client, then Qt unless the
# desktop program is left out) build at low priority beside every other
# stage. A failed stage or a Ctrl-C ends that build too; a later run resumes
# it.
background=
stop_background() { [ -z "$background" ] || kill -- -"$background" 2>/dev/null || true; }
trap stop_background EXIT
budget_seconds=$(( ${QX_QT_BUDGET_MINUTES:-65} * 60 - (SECONDS - started) ))
if [ "$budget_seconds" -le 0 ]; then
  windows_gui=0
  windows_notice="NOTE: the setup took all of Qt's ${QX_QT_BUDGET_MINUTES:-65} minutes; the desktop program for Windows was neither built nor tested in this run"
  budget_seconds=1
fi
nice -n 10 timeout "$budget_seconds" /usr/bin/time -f 'Libraries for Windows: %e s wall, %U+%S s CPU, %M KiB' \
  bash -c 'bash scripts/build-pq-windows.sh && if [ "$1" = 1 ]; then bash scripts/build-qt-windows.sh; fi' \
  libraries "$windows_gui" >build/libraries-windows.log 2>&1 &
background=$!  # timeout leads a process group of its own, ended whole

jobs=$(nproc)
QX_PACKAGE_TESTS=ON bash scripts/package.sh
stage_done "build and Debian package"
ctest --test-dir build-package --output-on-failure -j "$jobs"
stage_done "tests"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_BUILD_GUI=OFF -DQX_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs" --target qx_core_tests qx_usb_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L "core|usb"
stage_done "address and undefined-behaviour sanitizers"

# The burn worker, libusb's event thread and the hot-plug handling under the
# thread sanitizer. The desktop program's suite is left out: Qt is not built
# with the sanitizer, and its own threads (the raster engine's fill pool, the
# test watchdog) synchronise with futexes it cannot see.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE_THREAD=ON -DQX_BUILD_GUI=OFF -DQX_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target qx_core_tests qx_usb_tests
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L "core|usb"
stage_done "thread sanitizer"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_FUZZ=ON \
  -DQX_BUILD_GUI=OFF -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target fuzzers
bash scripts/fuzz.sh build-fuzz 25
stage_done "fuzz targets"

# What the package holds, and lintian's verdict.
bash scripts/check-package.sh
stage_done "Debian package's check"

background_status=0
wait "$background" || background_status=$?
background=
if [ "$background_status" = 124 ] && [ "$windows_gui" = 1 ]; then
  windows_gui=0
  windows_notice="NOTE: Qt for Windows was not built within ${QX_QT_BUDGET_MINUTES:-65} minutes; the desktop program for Windows was neither built nor tested in this run (run again to resume Qt's build)"
elif [ "$background_status" != 0 ] && [ "$background_status" != 124 ]; then
  tail -n 60 build/libraries-windows.log
  echo "The libraries for Windows did not build (build/libraries-windows.log)" >&2
  exit 1
else
  grep '^Libraries for Windows: ' build/libraries-windows.log || true
fi
stage_done "waiting for the libraries for Windows"

# qxprog.exe's traces are compared with those of the qxprog built first.
QX_WINDOWS_GUI=$windows_gui QX_REFERENCE_QXPROG=build-package/qxprog bash scripts/build-windows.sh
stage_done "Windows build and tests under Wine"

printf '%s\n' "${stage_times[@]}"
echo "scripts/test.sh took $((SECONDS - started)) s"
if [ -n "$windows_notice" ]; then echo "$windows_notice"; fi
