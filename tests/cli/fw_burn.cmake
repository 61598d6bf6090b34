# qxprog burn on emulated boards: log lines on stdout, boxes on stderr, exit status, trace.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

# Fails when the trace file `trace` holds any request: `what` sent it.
function(expect_nothing_sent what trace)
  file(READ ${trace} sent)
  if(NOT sent STREQUAL "")
    message(FATAL_ERROR "${what} sent:\n${sent}")
  endif()
endfunction()

# 96 bytes of printable text make a raw image.
set(image ${WORK_DIR}/image.bin)
file(WRITE ${image} "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")

# Product 0x2404 in packet stream, 32K from its chip code: verified.
run_qxprog(0 --emulate pid=2404,bcd=031f --trace ${WORK_DIR}/trace.txt burn ${image})
expect_contains("stdout" "${out}" "FW Version(Chip): 01 00 00 \nStart to write crc8...\nFW Write Completed!\nRead the Crc: ")
expect_contains("stdout" "${out}" "\nCRC Verification Successful\n")
# Text without a version marker loads as an image: the burn goes on, with a warning and nothing else.
expect_equal("a completed burn's stderr" "${err}"
             "qxprog: warning: ${image}: no version marker (AA 66 AA 66 AA) in the image: check that this is the right firmware file\n")
file(STRINGS ${WORK_DIR}/trace.txt trace REGEX "^sleep")
expect_contains("pauses" "${trace}" "sleep 500;sleep 5")

# A byte that the chip stores altered.
run_qxprog(1 --emulate pid=2404,bcd=031f,corrupt=5 burn ${image})
expect_contains("stdout" "${out}" "CRC Verification fail\n")

# The size given differs from the chip's: refused before any request.
run_qxprog(1 --emulate pid=2404,bcd=031f --trace ${WORK_DIR}/refused.txt burn ${image} --mem 24K)
expect_contains("stderr" "${err}" "Memory Size MisMatch!")
expect_nothing_sent("a refused burn" ${WORK_DIR}/refused.txt)

# A chip code beyond the three stream modes: refused before the erase, not a pass.
run_qxprog(1 --emulate pid=2404,bcd=0400 --trace ${WORK_DIR}/no_mode.txt burn ${image})
expect_contains("stderr" "${err}" "芯片代码 0x0400")
expect_lacks("stdout" "${out}" "FW Write Completed!")
expect_nothing_sent("a burn of a chip without a burn mode" ${WORK_DIR}/no_mode.txt)

# The second board, CRC32 into the backup bank.
run_qxprog(0 --emulate pid=2404,bcd=031f --emulate pid=8846,bcd=0200 --device 1 --trace ${WORK_DIR}/second.txt
           burn ${image} --crc crc32 --backup)
expect_contains("stdout" "${out}" "CRC32 has been selected!\n")
expect_contains("stdout" "${out}" "Start to write crc32...\nFW Write Completed!\n")
expect_lacks("stdout" "${out}" "Read the Crc")
file(STRINGS ${WORK_DIR}/second.txt second REGEX "^out 00(aaaa|cc)")
list(GET second 0 erase)
expect_contains("erase at the backup bank" "${erase}" "out 00aaaa0004000000 ok")
list(GET second 3 word)
expect_contains("word stream" "${word}" "out 00cc")

# A file that cannot be read.
run_qxprog(1 --emulate pid=2404,bcd=031f burn ${WORK_DIR}/missing.bin)
expect_contains("stderr" "${err}" "Please select a file")

# Usage errors.
run_qxprog(2 --emulate pid=2404 burn)
run_qxprog(2 --emulate pid=2404 burn ${image} --mem 48K)
run_qxprog(2 --emulate pid=2404 burn ${image} --crc crc16)
run_qxprog(2 --emulate pid=2404 burn ${image} ${image})

# Product 0x2404, CRC8, where the image reaches the checksum address or comes
# close: every correct burn verifies, and a byte stored altered fails.
# length | board | expected exit status
set(boundary_cases
  "7FE0|pid=2404,bcd=031f|0"
  "7FFF|pid=2404,bcd=031f|0"
  "8000|pid=2404,bcd=031f|0"
  "10020|pid=2404,bcd=03ff|0"
  "7FE0|pid=2404,bcd=031f,corrupt=7fdf|1"
  "7FFF|pid=2404,bcd=031f,corrupt=7ffe|1"
  "8000|pid=2404,bcd=031f,corrupt=7fff|1"
  "10020|pid=2404,bcd=03ff,corrupt=ffff|1")
foreach(case ${boundary_cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 length)
  list(GET parts 1 board)
  list(GET parts 2 expected)
  math(EXPR bytes "0x${length}")
  # A raw image of that many bytes: "0123456789abcdef" repeated, cut to length.
  math(EXPR repeats "${bytes} / 16 + 1")
  string(REPEAT "0123456789abcdef" ${repeats} text)
  string(SUBSTRING "${text}" 0 ${bytes} text)
  file(WRITE ${WORK_DIR}/boundary.bin "${text}")
  run_qxprog(${expected} --emulate ${board} burn ${WORK_DIR}/boundary.bin)
  if(expected EQUAL 0)
    expect_contains("burn of 0x${length} bytes on ${board}" "${out}" "\nCRC Verification Successful\n")
  else()
    expect_contains("burn of 0x${length} bytes on ${board}" "${out}" "\nCRC Verification fail\n")
  endif()
endforeach()

# Damaged HEX files are refused before anything is sent, naming the record.
foreach(damaged truncated checksum text)
  run_qxprog(1 --emulate pid=2404,bcd=031f --trace ${WORK_DIR}/damaged.txt burn ${DATA_DIR}/hex/damaged-${damaged}.hex)
  expect_contains("stderr" "${err}" "damaged-${damaged}.hex: line ")
  expect_contains("stderr" "${err}" "The file format is incorrect!\n")
  expect_nothing_sent("a burn of a damaged file" ${WORK_DIR}/damaged.txt)
endforeach()

# A trace that cannot be written fails the command, which still did its work.
run_qxprog(1 --emulate pid=2404,bcd=031f --trace /dev/full burn ${image})
expect_contains("stdout" "${out}" "\nCRC Verification Successful\n")
expect_contains("stderr" "${err}" "cannot write the trace file /dev/full")
