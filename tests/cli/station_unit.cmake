# The station's systemd unit: systemd accepts it and rates it hardened, and the
# README's recipe runs as written: `qxprog job install` puts a checked job in a
# folder of its own, and the unit's own command line, as the unit's user, burns
# emulated boards from it, writes the records where the README says and ends
# on SIGTERM with every record written.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

set(unit ${CMAKE_CURRENT_LIST_DIR}/../../data/systemd/qxprog-station@.service)
file(READ ${unit} unit_text)
string(REGEX MATCH "\nExecStart=([^\n]*)" exec_start "${unit_text}")
set(exec_start "${CMAKE_MATCH_1}")
expect_equal("unit runs the station of its instance's job folder" "${exec_start}"
             "/usr/bin/qxprog station --job /etc/qx-usb-programmer/jobs/%i/job.qxjob --records /var/lib/qx-usb-programmer/%i.jsonl")
foreach(line "User=qxprog" "Restart=on-failure" "RestartPreventExitStatus=1 2" "StartLimitBurst=5"
             "KillSignal=SIGTERM")
  expect_contains("unit" "${unit_text}" "\n${line}\n")
endforeach()
# A missing job fails the unit with the station's own message; it is no condition that skips it.
expect_lacks("unit" "${unit_text}" "ConditionPathExists")

# systemd checks the unit with the program where the package puts it, and rates its
# exposure under 2 (the threshold is in tenths).
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(NOT SYSTEMD_ANALYZE AND "$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "systemd-analyze is missing: scripts/setup.sh installs it (the package systemd)")
endif()
if(SYSTEMD_ANALYZE AND NOT QXPROG_RUNNER)
  string(REPLACE "/usr/bin/qxprog" "${QXPROG}" tested_unit "${unit_text}")
  file(WRITE ${WORK_DIR}/qxprog-station@.service "${tested_unit}")
  execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --man=no ${WORK_DIR}/qxprog-station@.service
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_equal("systemd-analyze verify: ${out}${err}" "${rc}" "0")
  expect_equal("systemd-analyze verify says nothing" "${out}${err}" "")
  execute_process(COMMAND ${SYSTEMD_ANALYZE} security --offline=true --threshold=19 --no-pager
                          ${WORK_DIR}/qxprog-station@.service
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCH "Overall exposure level[^\n]*" exposure "${out}")
  expect_equal("systemd-analyze security (under 2): ${exposure}${err}" "${rc}" "0")
elseif(NOT QXPROG_RUNNER)
  message(STATUS "no systemd-analyze: the unit is not verified")
endif()

# Running the recipe takes root (to install the job and become the unit's user) and a POSIX system.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(SETPRIV setpriv)
find_program(TIMEOUT timeout)
if(QXPROG_RUNNER OR NOT uid STREQUAL "0" OR NOT SETPRIV OR NOT TIMEOUT)
  message(STATUS "not root with setpriv and timeout: the recipe is not run as the unit's user")
  if(QXPROG_RUNNER)
    # A station service is a systemd unit: Windows refuses the command itself and names its own.
    run_qxprog(1 job install nothing.qxjob --station "line1")
    expect_contains("job install on Windows" "${err}" "qxprog service install --job nothing.qxjob --station line1")
  else()
    run_qxprog(2 job install nothing.qxjob --station "../line1")
  endif()
  return()
endif()

# The user the package's postinst makes; made here for the test when missing, and taken away after.
execute_process(COMMAND getent passwd qxprog RESULT_VARIABLE no_user OUTPUT_QUIET)
if(no_user)
  execute_process(COMMAND adduser --quiet --system --group --home /nonexistent --no-create-home
                          --gecos "QX USB Programmer station (test)" qxprog RESULT_VARIABLE rc)
  expect_equal("adduser qxprog" "${rc}" "0")
endif()
function(remove_test_user)
  if(no_user)
    execute_process(COMMAND userdel qxprog)
    execute_process(COMMAND groupdel qxprog ERROR_QUIET)
  endif()
endfunction()

# A folder of the unit's own that its user can reach wherever the checkout lies
# (a build folder under a 0700 home is not): the program, /etc and /var/lib.
execute_process(COMMAND mktemp -d /tmp/qxprog-unit.XXXXXX OUTPUT_VARIABLE root OUTPUT_STRIP_TRAILING_WHITESPACE)
file(CHMOD ${root} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                         WORLD_READ WORLD_EXECUTE)
file(MAKE_DIRECTORY ${root}/bin ${root}/var)
file(COPY ${QXPROG} DESTINATION ${root}/bin)
get_filename_component(program_name ${QXPROG} NAME)
set(qxprog ${root}/bin/${program_name})
# StateDirectory= makes the data folder the user's own, 0750.
execute_process(COMMAND chown qxprog:qxprog ${root}/var)
file(CHMOD ${root}/var PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)

# The engineer's job, in the engineer's folder (here, under the build folder).
file(MAKE_DIRECTORY ${WORK_DIR}/line1)
file(COPY ${DATA_DIR}/hex/firmware.bin DESTINATION ${WORK_DIR}/line1)
foreach(part color cmd font)
  file(COPY ${DATA_DIR}/osd/${part}.txt DESTINATION ${WORK_DIR}/line1)
endforeach()
run_qxprog(0 job create line1/line1.qxjob --firmware line1/firmware.bin --name "Line 1" --job-version 7
           --osd-color line1/color.txt --osd-cmd line1/cmd.txt --osd-font line1/font.txt --records own.jsonl)
file(SHA256 ${WORK_DIR}/line1/line1.qxjob job_sha)

# A job that does not check is not installed; a checked one is, given to root and the group qxprog.
file(COPY ${WORK_DIR}/line1/line1.qxjob DESTINATION ${WORK_DIR}/changed)
run_qxprog(1 job install changed/line1.qxjob --station line1 --folder ${root}/etc/jobs)
expect_contains("refused install" "${err}" "refused, nothing installed")
if(EXISTS ${root}/etc/jobs/line1)
  message(FATAL_ERROR "a job that does not check was installed")
endif()
run_qxprog(0 job install line1/line1.qxjob --station line1 --folder ${root}/etc/jobs)
expect_contains("install names the unit" "${out}" "systemctl enable --now qxprog-station@line1")
# Installed again, the folder is replaced whole, and a running station is to be restarted.
run_qxprog(0 job install line1/line1.qxjob --station line1 --folder ${root}/etc/jobs)
expect_contains("reinstall names the restart" "${out}" "restart it: systemctl restart qxprog-station@line1")
expect_contains("install says the installed job's digest" "${out}" "(SHA-256 ${job_sha})")
execute_process(COMMAND stat -c "%U:%G %a" ${root}/etc/jobs/line1 ${root}/etc/jobs/line1/job.qxjob
                        ${root}/etc/jobs/line1/firmware.bin
                OUTPUT_VARIABLE modes OUTPUT_STRIP_TRAILING_WHITESPACE)
expect_equal("installed owners and modes" "${modes}" "root:qxprog 750\nroot:qxprog 640\nroot:qxprog 640")
file(GLOB leftovers ${root}/etc/jobs/.*)
expect_equal("nothing left beside the job's folder" "${leftovers}" "")

# The unit's own command line, in the unit's folders, as the unit's user.
string(REPLACE "%i" "line1" command "${exec_start}")
string(REPLACE "/etc/qx-usb-programmer/" "${root}/etc/" command "${command}")
string(REPLACE "/var/lib/qx-usb-programmer/" "${root}/var/" command "${command}")
string(REPLACE "/usr/bin/qxprog" "${qxprog}" command "${command}")
separate_arguments(command UNIX_COMMAND "${command}")
execute_process(COMMAND ${TIMEOUT} --preserve-status -s TERM 3
                        ${SETPRIV} --reuid=qxprog --regid=qxprog --init-groups ${command}
                        --emulate pid=2404,bcd=011f,serial=FIRST
                        --emulate pid=2404,bcd=011f,serial=LATER,arrive=400
                        --emulate pid=2404,bcd=011f,serial=BAD,stall=DATA_BYTE
                WORKING_DIRECTORY ${root}/var RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(STRINGS ${root}/var/line1.jsonl records)
execute_process(COMMAND stat -c %U ${root}/var/line1.jsonl OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${root})
remove_test_user()
expect_contains("start lines name the job" "${out}"
                "station: job \"Line 1\" version 7 (${root}/etc/jobs/line1/job.qxjob, SHA-256 ")
expect_contains("start lines name the OSD files" "${out}" "then OSD ${root}/etc/jobs/line1/color.txt@54000")
expect_contains("the unit's --records wins over the job's" "${out}" "station: records ${root}/var/line1.jsonl")
expect_contains("summary after SIGTERM" "${out}" "3 boards: 2 passed, 1 failed")
expect_equal("a station stopped by SIGTERM: ${err}" "${rc}" "0")
list(LENGTH records count)
expect_equal("records as the unit's user" "${count}" "3")
expect_equal("records owner" "${owner}" "qxprog")
foreach(record ${records})
  string(JSON sha GET "${record}" job_sha256)
  string(JSON version GET "${record}" job_version)
  expect_equal("record's job" "${sha} ${version}" "${job_sha} 7")
endforeach()
