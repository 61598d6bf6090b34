# What every command-line check needs: a fresh scratch folder and qxprog run in
# it with its exit status checked.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# A cross-built qxprog runs through its emulator (Wine), given "|"-separated.
string(REPLACE "|" ";" QXPROG_RUNNER "${QXPROG_RUNNER}")

# Runs qxprog with ARGN in WORK_DIR; fails unless it exits with `expected_rc`.
# Leaves its standard output in `out` and standard error in `err`, with the
# CR LF line ends of a Windows build read as LF. The system's own texts unless
# ARGN asks for a language: the machine's language (Wine's is English) must
# not change what a check reads.
function(run_qxprog expected_rc)
  set(language --lang zh)
  set(arguments ${ARGN})
  list(FIND arguments --lang given)
  if(NOT given EQUAL -1)
    set(language)
  endif()
  execute_process(COMMAND ${QXPROG_RUNNER} ${QXPROG} ${language} ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "qxprog ${ARGN}\nexit ${rc}, expected ${expected_rc}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}:\n[${actual}]\nexpected:\n[${expected}]")
  endif()
endfunction()

function(expect_contains what text part)
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what} lacks [${part}]:\n${text}")
  endif()
endfunction()

function(expect_lacks what text part)
  string(FIND "${text}" "${part}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${what} has [${part}]:\n${text}")
  endif()
endfunction()
