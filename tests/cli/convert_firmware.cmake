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
# An OUT that is not a regular file is refused, never replaced: a directory, a
# named pipe, a device (through a link); no temporary file is left behind.
file(MAKE_DIRECTORY ${WORK_DIR}/folder)
run_qxprog(1 convert fw.hex folder)
expect_contains("stderr" "${err}" "cannot write folder: not a regular file")
execute_process(COMMAND mkfifo ${WORK_DIR}/pipe COMMAND_ERROR_IS_FATAL ANY)
run_qxprog(1 convert fw.hex pipe)
file(CREATE_LINK /dev/null ${WORK_DIR}/null-link SYMBOLIC)
run_qxprog(1 convert fw.hex null-link)
execute_process(COMMAND test -p ${WORK_DIR}/pipe RESULT_VARIABLE not_pipe)
execute_process(COMMAND test -c /dev/null RESULT_VARIABLE not_device)
if(NOT IS_DIRECTORY ${WORK_DIR}/folder OR not_pipe OR not_device OR NOT IS_SYMLINK ${WORK_DIR}/null-link)
  message(FATAL_ERROR "convert replaced an OUT that is not a regular file")
endif()
file(GLOB leftovers ${WORK_DIR}/.folder.* ${WORK_DIR}/.pipe.* ${WORK_DIR}/.null-link.* /dev/.null.*)
if(leftovers)
  message(FATAL_ERROR "temporary files left behind: ${leftovers}")
endif()

# A symbolic link at OUT is written through: its target gets the image, the
# link stays, a target that does not exist yet is made. (Not under Wine, which
# shows a Windows program the host's links as the files they name.)
if(NOT QXPROG_RUNNER)
  file(MAKE_DIRECTORY ${WORK_DIR}/images)
  file(WRITE ${WORK_DIR}/images/target.bin "old")
  file(CREATE_LINK images/target.bin ${WORK_DIR}/link.bin SYMBOLIC)
  file(CREATE_LINK new.bin ${WORK_DIR}/images/dangling.bin SYMBOLIC)
  run_qxprog(0 convert fw.hex link.bin)
  run_qxprog(0 convert fw.hex images/dangling.bin)
  foreach(written images/target.bin images/new.bin)
    expect_file_hex(${WORK_DIR}/${written} "1234ffff56ffffffffffffffffffffff${ff16}")
  endforeach()
  if(NOT IS_SYMLINK ${WORK_DIR}/link.bin OR NOT IS_SYMLINK ${WORK_DIR}/images/dangling.bin)
    message(FATAL_ERROR "convert replaced a symbolic link instead of writing through it")
  endif()
endif()

# Damaged HEX files are refused; an existing output stays as it was.
file(WRITE ${WORK_DIR}/kept.bin "an earlier image")
foreach(damaged truncated checksum text)
  run_qxprog(1 convert ${DATA_DIR}/hex/damaged-${damaged}.hex kept.bin)
  expect_contains("stderr" "${err}" "damaged-${damaged}.hex: line ")
  expect_contains("stderr" "${err}" "The file format is incorrect!\n")
  file(READ ${WORK_DIR}/kept.bin kept)
  expect_equal("kept.bin after a refused convert" "${kept}" "an earlier image")
endforeach()

# HEX files written by srec_cat and objcopy: the same image as the binary they
# were made from, byte for byte as the loader gave it before it checked records.
foreach(made srec-0 objcopy-0 srec-f800 objcopy-f800)
  run_qxprog(0 convert ${DATA_DIR}/hex/${made}.hex ${made}.bin)
  file(SHA256 ${WORK_DIR}/${made}.bin digest)
  if(made MATCHES "f800")
    expect_equal("${made}" "${digest}" "21d6e393b290fc4128ca4b7ef0d4410c1f34855972972e8a6da455c8014d1122")
  else()
    expect_equal("${made}" "${digest}" "8b71f63534711299c51d5d3172c0d3537c31ac6b7440eadacc595f5bc09692c9")
  endif()
endforeach()
run_qxprog(0 convert ${DATA_DIR}/hex/firmware.bin firmware.bin)
file(SHA256 ${WORK_DIR}/firmware.bin digest)
expect_equal("firmware.bin" "${digest}" "8b71f63534711299c51d5d3172c0d3537c31ac6b7440eadacc595f5bc09692c9")

run_qxprog(2 convert fw.hex)
