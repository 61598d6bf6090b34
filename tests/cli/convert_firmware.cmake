# qxprog convert: the padded raw image, written whole over OUT, never over FILE.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

function(expect_file_hex path expected)
  file(READ ${path} actual HEX)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${path} holds ${actual}, expected ${expected}")
  endif()
endfunction()

set(ff4 "ffffffff")
set(ff16 "${ff4}${ff4}${ff4}${ff4}")

# A gap between two records and the padding stay 0xFF.
file(WRITE ${WORK_DIR}/fw.hex ":020000001234B8\r\n:0100040056A5\r\n:00000001FF\r\n")
file(WRITE ${WORK_DIR}/out.bin "old contents, longer than the image will be ...")
run_qxprog(0 convert fw.hex out.bin)
expect_file_hex(${WORK_DIR}/out.bin "1234ffff56ffffffffffffffffffffff${ff16}")

# Text to binary and back through the binary loader gives the same bytes.
file(WRITE ${WORK_DIR}/fw.txt "0x12, 0x34,0X56\r\n0xAB")
run_qxprog(0 convert fw.txt a.bin)
run_qxprog(0 convert a.bin b.bin)
expect_file_hex(${WORK_DIR}/b.bin "123456ab${ff4}${ff4}${ff4}${ff16}")

# FILE is never the output, under any of its names.
file(SHA256 ${WORK_DIR}/fw.hex before)
run_qxprog(2 convert fw.hex fw.hex)
run_qxprog(2 convert fw.hex ./fw.hex)
file(SHA256 ${WORK_DIR}/fw.hex after)
if(NOT after STREQUAL before)
  message(FATAL_ERROR "convert changed its input")
endif()

run_qxprog(1 convert missing.hex x.bin)
run_qxprog(1 convert fw.hex no-such-directory/x.bin)
# The rename fails onto a directory: the temporary file goes too.
file(MAKE_DIRECTORY ${WORK_DIR}/folder)
run_qxprog(1 convert fw.hex folder)
file(GLOB leftovers ${WORK_DIR}/.folder.*)
if(leftovers)
  message(FATAL_ERROR "temporary files left behind: ${leftovers}")
endif()
run_qxprog(2 convert fw.hex)
