# qxprog.exe with the paths Windows users type: a drive letter, backslashes and
# a name outside the ANSI code page, for the file read, the file written and
# the trace. Wine's drive Z: is the host's root.
include(${CMAKE_CURRENT_LIST_DIR}/../cli/support/CliCheck.cmake)

function(windows_path unix_path out_var)
  string(REPLACE "/" "\\" path "Z:${unix_path}")
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

set(name "固件 ü Ж")
file(COPY_FILE ${EXAMPLES_DIR}/firmware.hex "${WORK_DIR}/${name}.hex")
file(WRITE "${WORK_DIR}/${name}.bin" "an older image, replaced whole")
windows_path("${WORK_DIR}/${name}.hex" hex)
windows_path("${WORK_DIR}/${name}.bin" bin)
windows_path("${WORK_DIR}/trace ${name}.txt" trace)

run_qxprog(0 convert "${hex}" "${bin}")
expect_contains("convert" "${out}" "${name}.bin: 8192 bytes")
file(READ ${EXAMPLES_DIR}/firmware.bin expected HEX)
file(READ "${WORK_DIR}/${name}.bin" written HEX)
expect_equal("converted image" "${written}" "${expected}")
file(GLOB leftovers "${WORK_DIR}/.*")
expect_equal("temporary files left" "${leftovers}" "")

run_qxprog(0 --emulate pid=2404,bcd=031f --trace "${trace}" burn "${bin}")
expect_contains("burn" "${out}" "CRC Verification Successful")
file(SIZE "${WORK_DIR}/trace ${name}.txt" size)
if(size LESS 1000)
  message(FATAL_ERROR "the trace under a non-ASCII name holds ${size} bytes")
endif()

# The input is never the output, however it is spelled.
windows_path("${WORK_DIR}/${name}.HEX" upper)
run_qxprog(2 convert "${hex}" "${upper}")
