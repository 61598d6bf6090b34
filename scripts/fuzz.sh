#!/usr/bin/env bash
# Runs each fuzz target for a bounded time under the address and
# undefined-behaviour sanitizers, seeded from the examples and the test data.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
# A crash leaves its input in BUILD_DIR/fuzz-artifacts/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-25}
work="$build/fuzz-run"
artifacts="$build/fuzz-artifacts"
mkdir -p "$work" "$artifacts"

# Seed folders of the files each target reads.
seed() {
  local dir="$work/seeds/$1"
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$@" "$dir/"
}
seed hex examples/firmware.hex tests/data/hex/*.hex
seed bin examples/firmware.bin
seed text examples/osd-*.txt tests/data/osd/*.txt
seed board fuzz/seeds/board/*

failed=0
passed=0
run() {
  local target=$1 seeds=$2
  shift 2
  local corpus="$work/corpus/$target" log="$work/$target.log"
  mkdir -p "$corpus"
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "$@" "$corpus" "$work/seeds/$seeds" >"$log" 2>&1; then
    echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no crash"
    passed=$((passed + 1))
  else
    echo "$target: FAILED; its log ends:"
    tail -n 40 "$log"
    failed=$((failed + 1))
  fi
}
run fuzz_firmware_hex hex -dict=fuzz/hex.dict
run fuzz_firmware_bin bin
run fuzz_firmware_txt text
run fuzz_osd_file text
run fuzz_board_description board -dict=fuzz/board.dict
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
