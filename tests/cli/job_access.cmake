# A job the operator's account may not read is said to be refused, with the
# owner of what refuses it, by `job check` and `station --job` alike, not
# reported missing. Needs root (to make the job and become another account)
# and a POSIX system.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(SETPRIV setpriv)
if(QXPROG_RUNNER OR NOT uid STREQUAL "0" OR NOT SETPRIV)
  message(STATUS "not root with setpriv: access refusals are not tried")
  return()
endif()

# A folder the other account can reach wherever the checkout lies.
execute_process(COMMAND mktemp -d /tmp/qxprog-access.XXXXXX OUTPUT_VARIABLE root OUTPUT_STRIP_TRAILING_WHITESPACE)
file(CHMOD ${root} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                         WORLD_READ WORLD_EXECUTE)
file(COPY ${QXPROG} DESTINATION ${root})
get_filename_component(program_name ${QXPROG} NAME)
string(REPEAT "0123456789abcdef" 64 text)
file(MAKE_DIRECTORY ${root}/jobs/line1)
file(WRITE ${root}/jobs/line1/fw.bin "${text}")
run_qxprog(0 job create ${root}/jobs/line1/job.qxjob --firmware ${root}/jobs/line1/fw.bin --no-version-marker)

function(as_nobody expected_rc)
  execute_process(COMMAND ${SETPRIV} --reuid=nobody --regid=nogroup --clear-groups ${root}/${program_name}
                          --lang zh ${ARGN}
                  WORKING_DIRECTORY ${root} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    file(REMOVE_RECURSE ${root})
    message(FATAL_ERROR "as nobody: qxprog ${ARGN}\nexit ${rc}, expected ${expected_rc}\n${out}${err}")
  endif()
  set(err "${err}" PARENT_SCOPE)
endfunction()

# The folder of the station's jobs, its own and its group's only: as `job install` leaves it.
file(CHMOD ${root}/jobs DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(refused_folder "access is refused: the folder ${root}/jobs belongs to root (group root)")
foreach(command "job;check" "station;--job")
  as_nobody(1 ${command} ${root}/jobs/line1/job.qxjob)
  expect_contains("${command}: the folder refuses" "${err}" "${refused_folder}")
  expect_lacks("${command}: not missing" "${err}" "no such file")
endforeach()

# The folder open, the job file itself unreadable.
file(CHMOD ${root}/jobs DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                              WORLD_READ WORLD_EXECUTE)
file(CHMOD ${root}/jobs/line1/job.qxjob PERMISSIONS OWNER_READ OWNER_WRITE)
as_nobody(1 job check ${root}/jobs/line1/job.qxjob)
expect_contains("the file refuses" "${err}" "job.qxjob: access is refused: the file belongs to root (group root)")

# Missing stays missing.
as_nobody(1 job check ${root}/jobs/line2/job.qxjob)
expect_contains("missing" "${err}" "no such file")
file(REMOVE_RECURSE ${root})
