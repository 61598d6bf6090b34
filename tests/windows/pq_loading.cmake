# qxprog.exe imports nothing of PostgreSQL's client library: it loads libpq.dll
# (and through it OpenSSL's DLLs) only when a database is used, and only from
# its own folder, never from the current one. --version loads none of them
# and runs without them.
include(${CMAKE_CURRENT_LIST_DIR}/../cli/support/CliCheck.cmake)

set(pq_dlls libpq.dll libssl-3-x64.dll libcrypto-3-x64.dll)
execute_process(COMMAND x86_64-w64-mingw32-objdump -p ${QXPROG} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump cannot read ${QXPROG}")
endif()
foreach(dll ${pq_dlls})
  expect_lacks("qxprog.exe's imports" "${headers}" "DLL Name: ${dll}")
endforeach()

# Wine names every DLL it loads on the standard error when asked to.
string(REPLACE "WINEDEBUG=-all" "WINEDEBUG=+loaddll" QXPROG_RUNNER "${QXPROG_RUNNER}")
run_qxprog(0 --version)
foreach(dll ${pq_dlls})
  expect_lacks("what --version loads" "${err}" "${dll}")
endforeach()

# qxprog.exe alone in a folder, run from a folder that holds the DLLs: --version
# runs, and a database use says what is missing where it was looked for.
get_filename_component(program_dir ${QXPROG} DIRECTORY)
set(alone ${WORK_DIR}/alone)
file(COPY ${QXPROG} DESTINATION ${alone})
set(QXPROG ${alone}/qxprog.exe)
set(have_dlls TRUE)
foreach(dll ${pq_dlls})
  if(EXISTS ${program_dir}/${dll})
    file(COPY ${program_dir}/${dll} DESTINATION ${WORK_DIR})
  else()
    set(have_dlls FALSE)
  endif()
endforeach()
set(nowhere "host=127.0.0.1 port=1 dbname=none connect_timeout=5")
run_qxprog(0 --version)
run_qxprog(1 report --records-db ${nowhere} --json)
expect_contains("a database use without the library" "${err}"
                "cannot load the PostgreSQL client library libpq.dll from the program's folder")

if(NOT have_dlls)
  message("No libpq.dll beside ${program_dir}/qxprog.exe (QX_PQ_WINDOWS_DIR): its loading is not checked.")
  return()
endif()
# Beside the program it is found, with the TLS DLLs, all from the program's folder.
set(QXPROG ${program_dir}/qxprog.exe)
run_qxprog(1 report --records-db ${nowhere} --json)
expect_lacks("a database use with the library" "${err}" "cannot load the PostgreSQL client library")
string(REPLACE "/" "\\\\" native_dir "Z:${program_dir}")
foreach(dll ${pq_dlls})
  expect_contains("what a database use loads" "${err}" "${native_dir}\\\\${dll}")
endforeach()
