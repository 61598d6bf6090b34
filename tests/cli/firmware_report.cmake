# qxprog inspect: the loaded image, its version and the prepared checksum; the
# page's messages and exit status 1 for refused files; status 2 for bad usage.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

# 16 bytes with the version marker; the image is padded to 32.
file(WRITE ${WORK_DIR}/fw.hex ":10000000AA66AA66AA0102030405060708090A0BE4\r\n:00000001FF\r\n")

run_qxprog(0 inspect fw.hex --json)
expect_equal("inspect" "${out}" "{\"length\":32,\"pad_remainder\":16,\"version\":\"01 02 03 04 05\",\"version_marker\":true,\"mem_size\":32768,\"crc_type\":\"crc8\",\"crc\":245}\n")

run_qxprog(0 inspect --crc crc32 fw.hex --mem 64K --json)
expect_equal("inspect" "${out}" "{\"length\":32,\"pad_remainder\":16,\"version\":\"01 02 03 04 05\",\"version_marker\":true,\"mem_size\":65536,\"crc_type\":\"crc32\",\"crc\":2447723058}\n")

run_qxprog(0 inspect fw.hex)
expect_contains("inspect" "${out}" "version:       01 02 03 04 05 (marker)")
expect_contains("inspect" "${out}" "crc8:          0xF5")

# Without the marker and shorter than 0x1004 bytes: an empty version.
file(WRITE ${WORK_DIR}/plain.txt "0x01, 0x02")
run_qxprog(0 inspect plain.txt --json)
expect_contains("inspect" "${out}" "\"length\":32,\"pad_remainder\":2,\"version\":\"\",\"version_marker\":false")

run_qxprog(1 inspect fw.hex --mem 64K+192K)
expect_equal("inspect" "${err}" "Please select the correct Memory Size!\n")

file(WRITE ${WORK_DIR}/bad.hex ":0400000500000000F7\r\n:00000001FF\r\n")
run_qxprog(1 inspect bad.hex)
expect_equal("inspect" "${err}" "qxprog: bad.hex: line 1: record type 05 is not one the loader reads\nThe file format is incorrect!\n")

# Damaged HEX files: the first damaged record's line, then the refusal.
run_qxprog(1 inspect ${DATA_DIR}/hex/damaged-truncated.hex)
expect_equal("inspect" "${err}" "qxprog: ${DATA_DIR}/hex/damaged-truncated.hex: line 100: the record is cut short (39 of the 74 digits its byte count 20 demands)\nThe file format is incorrect!\n")
run_qxprog(1 inspect ${DATA_DIR}/hex/damaged-checksum.hex)
expect_equal("inspect" "${err}" "qxprog: ${DATA_DIR}/hex/damaged-checksum.hex: line 50: wrong checksum 9E (the record's bytes need 9D)\nThe file format is incorrect!\n")
run_qxprog(1 inspect ${DATA_DIR}/hex/damaged-text.hex)
expect_equal("inspect" "${err}" "qxprog: ${DATA_DIR}/hex/damaged-text.hex: line 1: 'o' is not a hexadecimal digit\nThe file format is incorrect!\n")
expect_equal("inspect" "${out}" "")

# An empty file, or one of no data, is refused as the burn refuses it, by name.
file(WRITE ${WORK_DIR}/empty.bin "")
file(WRITE ${WORK_DIR}/end-only.hex ":00000001FF\r\n")
foreach(empty empty.bin end-only.hex)
  run_qxprog(1 inspect ${empty} --json)
  expect_equal("inspect ${empty}" "${err}" "The file is empty!\n")
  expect_equal("inspect ${empty}" "${out}" "")
endforeach()

run_qxprog(1 inspect missing.hex)
expect_equal("inspect" "${err}" "Read missing.hex File Fail！No such file or directory\n")

run_qxprog(1 inspect ${WORK_DIR})
expect_contains("inspect" "${err}" "File Fail！Is a directory")

file(WRITE ${WORK_DIR}/notes.dat "0x12")
run_qxprog(1 inspect notes.dat)
expect_contains("inspect" "${err}" "not a firmware file")

run_qxprog(2 inspect fw.hex --mem 48K)
run_qxprog(2 inspect fw.hex --crc crc16)
run_qxprog(2 inspect fw.hex other.hex)
run_qxprog(2 inspect --json)
