# qxprog.exe and the host's qxprog send the same transfers and waits, byte for
# byte, for the same file and board: each burn mode, the backup bank and the
# OSD regions.
include(${CMAKE_CURRENT_LIST_DIR}/../cli/support/CliCheck.cmake)

if(NOT REFERENCE_QXPROG)
  message("No host qxprog to compare with (QX_REFERENCE_QXPROG); skipped.")
  cmake_language(EXIT 77)
endif()

set(fw ${EXAMPLES_DIR}/firmware)
set(osd "--color|${EXAMPLES_DIR}/osd-color.txt|--cmd|${EXAMPLES_DIR}/osd-cmd.txt|--font|${EXAMPLES_DIR}/osd-font.txt")
# name | board | arguments of the command, "|"-separated
set(cases
  "byte|pid=2207,bcd=011f,version=0102030405|burn|${fw}.hex"
  "word|pid=8846,bcd=021f|burn|${fw}.bin|--crc|crc32"
  "packet|pid=2404,bcd=031f|burn|${fw}.hex"
  "backup|pid=2404,bcd=031f|burn|${fw}.bin|--backup|--crc|crc32"
  "osd|pid=2404|osd|${osd}")
foreach(case ${cases})
  string(REPLACE "|" ";" arguments "${case}")
  list(POP_FRONT arguments name board)
  set(exe_trace ${WORK_DIR}/${name}.exe.trace)
  set(host_trace ${WORK_DIR}/${name}.host.trace)
  run_qxprog(0 --emulate ${board} --trace ${exe_trace} ${arguments})
  execute_process(COMMAND ${REFERENCE_QXPROG} --emulate ${board} --trace ${host_trace} ${arguments}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${REFERENCE_QXPROG} (${name}): exit ${rc}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${exe_trace} ${host_trace} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name}: the traces differ: ${exe_trace} ${host_trace}")
  endif()
  file(SIZE ${exe_trace} size)
  if(size LESS 1000)
    message(FATAL_ERROR "${name}: a trace of ${size} bytes; the work did not run")
  endif()
endforeach()
