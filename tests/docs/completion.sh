#!/usr/bin/env bash
# Runs qxprog's bash completion on lines typed so far and checks what it offers.
# Arguments: the completion file, the qxprog executable, a scratch folder.
set -uo pipefail
completion=$1 qxprog=$2 work=$3

source "$completion" || exit 1
rm -rf "$work" && mkdir -p "$work/images" && cd "$work" || exit 1
touch fw.hex fw.bin osd-font.txt

# The words offered for LINE with the cursor at its end, sorted, on one line.
offered() {
  local COMP_LINE=$1 COMP_POINT=${#1} COMPREPLY=()
  _qxprog
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

failed=0
# typed so far | expected offer
while IFS='|' read -r typed expected; do
  [[ -z $typed && -z $expected ]] && continue
  got=$(offered "$qxprog $typed")
  if [[ $got != "$expected" ]]; then
    echo "qxprog $typed<TAB>: offered [$got], expected [$expected]"
    failed=1
  fi
done <<'CASES'
|burn convert crc info inspect job line list osd records report service station version
b|burn
--device 0 l|line list
--trace out.txt i|info inspect
--ver|--version
burn --b|--backup
inspect --j|--json
burn --mem |24K 32K 36K 54K 64K 64K+192K
burn --mem=6|64K 64K+192K
inspect fw.hex --mem 32K --crc |crc32 crc8
crc --crc=crc3|crc32
burn fw|fw.bin fw.hex
convert fw.hex im|images
osd --font osd|osd-font.txt
--trace f|fw.bin fw.hex
--wait |
--emulate pid=2404,serial=AB12 --emulate=pid=8846 --device |0 1 AB12
list --emulate pid=2404 --device=|0
--emulate pid=2404,port=3 --emulate pid=2404,port=7 station fw.hex --port |Port_#0003.Hub_#0001 Port_#0007.Hub_#0001
--emulate pid=2404,port=3 station fw.hex --port=Port_#000|Port_#0003.Hub_#0001
service |install remove status
service rem|remove
service install --n|--no-start
job |check create install show
CASES
exit $failed
