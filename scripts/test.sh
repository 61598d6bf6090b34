#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: the normal build first, then
# the core's and the USB tests again under the address and undefined-behaviour
# sanitizers, then the Debian package is built and checked.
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

# The Debian package from a build of its own, then what it holds and lintian's verdict.
bash scripts/package.sh
bash scripts/check-package.sh
