#!/usr/bin/env bash
# Makes the HEX fixtures of this folder from firmware.bin with the Debian tools
# srec_cat (package srecord) and objcopy (package binutils). Run once; the
# outputs are committed, so the tests need neither tool.
#   firmware.bin          0x1F9D bytes, the version marker at 0x100
#   srec-0.hex            srec_cat, at 0: 32 bytes a record, a type 04 record first
#   srec-f800.hex         srec_cat, at 0xF800: crosses 64 KiB with type 04 records
#   objcopy-0.hex         objcopy, at 0: 16 bytes a record
#   objcopy-f800.hex      objcopy, at 0xF800: crosses 64 KiB with type 02 records
#   damaged-truncated.hex srec-0.hex cut off in the middle of its 100th line
#   damaged-checksum.hex  srec-0.hex with line 50's checksum changed
#   damaged-text.hex      a text file named .hex
set -euo pipefail
cd "$(dirname "$0")"
python3 - <<'PY'
import random
r = random.Random(7)
b = bytearray(r.getrandbits(8) for _ in range(0x1F9D))
b[0x100:0x10A] = bytes([0xAA, 0x66, 0xAA, 0x66, 0xAA, 1, 2, 3, 4, 5])
open('firmware.bin', 'wb').write(b)
PY
srec_cat firmware.bin -binary -o srec-0.hex -intel
srec_cat firmware.bin -binary -offset 0xF800 -o srec-f800.hex -intel
objcopy -I binary -O ihex firmware.bin objcopy-0.hex
objcopy -I binary -O ihex --change-section-address .data=0xF800 firmware.bin objcopy-f800.hex
head -c "$(( $(head -n 99 srec-0.hex | wc -c) + 40 ))" srec-0.hex > damaged-truncated.hex
python3 - <<'PY'
lines = open('srec-0.hex', newline='').read().split('\n')
record = lines[49]  # line 50: add one to its checksum, its last two digits
lines[49] = record[:-2] + '%02X' % ((int(record[-2:], 16) + 1) % 256)
open('damaged-checksum.hex', 'w', newline='').write('\n'.join(lines))
PY
printf 'Notes: version 1.2 is out.\nIt fixes the colours.\n' > damaged-text.hex
