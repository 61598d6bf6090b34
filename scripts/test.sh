#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: the normal build first, then
# the core's and the USB tests again under the address and undefined-behaviour
# sanitizers and under the thread sanitizer, then the fuzz targets for a short
# bounded time each (a clang build of their own).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON -DQX_BUILD_GUI=OFF -DQX_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L "core|usb"

# The burn worker, libusb's event thread and the hot-plug handling under the
# thread sanitizer. The desktop program's suite is left out: Qt is not built
# with the sanitizer, and its own threads (the raster engine's fill pool, the
# test watchdog) synchronise with futexes it cannot see.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE_THREAD=ON -DQX_BUILD_GUI=OFF -DQX_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target qx_core_tests qx_usb_tests
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L "core|usb"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_FUZZ=ON \
  -DQX_BUILD_GUI=OFF -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target fuzzers
bash scripts/fuzz.sh build-fuzz 25
