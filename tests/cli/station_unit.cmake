# The station's systemd unit: systemd accepts it, and the station runs as the
# unit runs it (its command line, as its user, in its folders) on emulated
# boards, and ends on SIGTERM with every record written.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

set(unit ${CMAKE_CURRENT_LIST_DIR}/../../data/systemd/qxprog-station@.service)
file(READ ${unit} unit_text)
string(REGEX MATCH "\nExecStart=([^\n]*)" exec_start "${unit_text}")
set(exec_start "${CMAKE_MATCH_1}")
expect_contains("unit runs a station for the job" "${exec_start}"
                "/usr/bin/qxprog station --job /etc/qx-usb-programmer/%i.qxjob")
expect_contains("unit user" "${unit_text}" "\nUser=qxprog\n")
expect_contains("unit restarts" "${unit_text}" "\nRestart=on-failure\n")
expect_contains("unit ends by SIGTERM" "${unit_text}" "\nKillSignal=SIGTERM\n")

# systemd checks the unit with the program where the package puts it.
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(SYSTEMD_ANALYZE AND NOT QXPROG_RUNNER)
  string(REPLACE "/usr/bin/qxprog" "${QXPROG}" tested_unit "${unit_text}")
  file(WRITE ${WORK_DIR}/qxprog-station@.service "${tested_unit}")
  execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --man=no ${WORK_DIR}/qxprog-station@.service
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_equal("systemd-analyze verify: ${out}${err}" "${rc}" "0")
  expect_equal("systemd-analyze verify says nothing" "${out}${err}" "")
endif()

# Running it as the unit does takes root (to become the unit's user) and a POSIX system.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(SETPRIV setpriv)
find_program(TIMEOUT timeout)
if(QXPROG_RUNNER OR NOT uid STREQUAL "0" OR NOT SETPRIV OR NOT TIMEOUT)
  message(STATUS "not root with setpriv and timeout: the station is not run as the unit's user")
  return()
endif()
# The user the package's postinst makes.
execute_process(COMMAND getent passwd qxprog RESULT_VARIABLE no_user OUTPUT_QUIET)
if(no_user)
  execute_process(COMMAND adduser --quiet --system --group --home /var/lib/qx-usb-programmer --no-create-home
                          --gecos "QX USB Programmer station" qxprog RESULT_VARIABLE rc)
  expect_equal("adduser qxprog" "${rc}" "0")
endif()

# The unit's folders, here: the job's folder, and the state folder systemd makes for the user.
file(MAKE_DIRECTORY ${WORK_DIR}/etc ${WORK_DIR}/var)
execute_process(COMMAND chown qxprog:qxprog ${WORK_DIR}/var)
file(CHMOD ${WORK_DIR}/var PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
string(REPEAT "0123456789abcdef" 64 text)
file(WRITE ${WORK_DIR}/etc/fw.bin "${text}")
string(REPLACE "%i" "line1" command "${exec_start}")
string(REPLACE "/etc/qx-usb-programmer/" "${WORK_DIR}/etc/" command "${command}")
string(REPLACE "/var/lib/qx-usb-programmer/" "${WORK_DIR}/var/" command "${command}")
string(REPLACE "/usr/bin/qxprog" "${QXPROG}" command "${command}")
# The job's firmware file stands in for the job (jobs have tests of their own):
# the unit's program, user, folders and signal are what is tried here.
string(REGEX REPLACE "--job [^ ]+" "${WORK_DIR}/etc/fw.bin" command "${command}")
separate_arguments(command UNIX_COMMAND "${command}")
execute_process(COMMAND ${TIMEOUT} --preserve-status -s TERM 3
                        ${SETPRIV} --reuid=qxprog --regid=qxprog --init-groups ${command}
                        --emulate pid=2404,bcd=011f,serial=FIRST
                        --emulate pid=2404,bcd=011f,serial=LATER,arrive=400
                        --emulate pid=2404,bcd=011f,serial=BAD,stall=DATA_BYTE
                WORKING_DIRECTORY ${WORK_DIR}/var RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_contains("start lines" "${out}" "station: records ${WORK_DIR}/var/line1.jsonl")
expect_contains("waiting" "${out}" "station: waiting for boards")
expect_contains("summary after SIGTERM" "${out}" "3 boards: 2 passed, 1 failed")
file(STRINGS ${WORK_DIR}/var/line1.jsonl records)
list(LENGTH records count)
expect_equal("records as the unit's user" "${count}" "3")
execute_process(COMMAND stat -c %U ${WORK_DIR}/var/line1.jsonl OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE)
expect_equal("records owner" "${owner}" "qxprog")
