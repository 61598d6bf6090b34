# qxprog version and crc on an emulated board: their log lines and exit status.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

# Product 0x2202 asks for sixteen bytes; those the chip does not send show as 00.
run_qxprog(0 --emulate pid=2202,version=0102030405 version)
expect_equal("version" "${out}" "FW Version(Chip): 01 02 03 04 05 00 00 00 00 00 00 00 00 00 00 00 \n")

# The board is gone before the read.
run_qxprog(1 --emulate pid=1234,fail-after=0 version)
expect_equal("failed version" "${out}" "Get FW Version(Chip) Failed!\n")

# A blank chip with no checksum record answers over no memory.
run_qxprog(0 --emulate pid=1234 crc --crc crc32)
expect_equal("crc32" "${out}" "CRC32 has been selected!\nRead the Crc: FF FF FF FF\n")
run_qxprog(1 --emulate pid=1234,stall=GET_CRC crc)
expect_equal("failed crc" "${out}" "Get Crc fail!\n")

run_qxprog(2 --emulate pid=1234 crc --crc crc16)
run_qxprog(2 --emulate pid=1234 version extra)
