#!/usr/bin/env bash
# Sets up the machine, builds, and starts the programmer on an emulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
board="pid=2404,bcd=011f,version=0102030405"
exec build/qxprog --emulate "$board" info "$@"
