# Every way a production run can be cut short ends it cleanly: a closed event
# reader, SIGINT, a second SIGINT, a station stopped before its count; and
# records paths that would lose records or block are refused.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

# Big enough for a burn (about 5 s) to be under way when a signal comes.
string(REPEAT "0123456789abcdef" 1024 text)
file(WRITE ${WORK_DIR}/fw.bin "${text}")
set(board "pid=2404,bcd=011f,version=0102030405")
# Each run's private image copy goes to a temporary folder of this test's own.
set(tmp ${WORK_DIR}/tmp)
file(MAKE_DIRECTORY ${tmp})
find_program(ENV_PROGRAM env REQUIRED)
set(env ${ENV_PROGRAM} TMPDIR=${tmp})  # execs qxprog: signals reach it

function(expect_whole_records file expected_count)
  file(STRINGS ${file} lines)
  list(LENGTH lines count)
  expect_equal("records in ${file}" "${count}" "${expected_count}")
  foreach(line ${lines})
    string(JSON result ERROR_VARIABLE torn GET "${line}" result)
    expect_equal("a whole line in ${file}" "${torn}" "NOTFOUND")
    expect_equal("result in ${file}" "${result}" "pass")
  endforeach()
endfunction()

function(expect_no_image_copy what)
  file(GLOB left ${tmp}/*)
  expect_equal("temporary files left by ${what}" "${left}" "")
endfunction()

# An empty records path (a script's unset variable) is a usage error.
run_qxprog(2 --emulate ${board} burn fw.bin --all --records "")
expect_contains("empty records path" "${err}" "--records")

if(QXPROG_RUNNER)
  return()  # the rest needs FIFOs and POSIX signals
endif()

# A FIFO as the records file is refused at once, not waited on for a reader.
execute_process(COMMAND mkfifo ${WORK_DIR}/fifo)
execute_process(COMMAND ${QXPROG} --emulate ${board} burn fw.bin --all --records fifo
                WORKING_DIRECTORY ${WORK_DIR} TIMEOUT 20 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_equal("FIFO records refused" "${rc}" "1")
expect_contains("FIFO refusal" "${err}" "cannot write the records file fifo: not a regular file")

# The event reader goes after three lines: the station keeps burning and
# writing records, and ends as it would have. A copy that a killed run left
# (no process has that number) is reclaimed.
file(MAKE_DIRECTORY ${tmp}/qx-image-4194305-1)
file(WRITE ${tmp}/qx-image-4194305-1/fw.bin "left by a killed run")
execute_process(COMMAND ${env} ${QXPROG} --emulate ${board},serial=A --emulate ${board},serial=B
                        station fw.bin --json --count 2 --records piped.jsonl
                COMMAND head -n 3
                WORKING_DIRECTORY ${WORK_DIR} TIMEOUT 120 RESULTS_VARIABLE rcs OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_equal("station with its reader gone, exit statuses" "${rcs}" "0;0")
expect_whole_records(${WORK_DIR}/piped.jsonl 2)
expect_no_image_copy("the station whose reader went")

# Signals go to a run once its events say it has reached the point meant.
set(on_events sh ${CMAKE_CURRENT_LIST_DIR}/support/signal_on_events.sh)

# SIGINT mid-burn: no board is abandoned, every running board's record is
# complete, the summary is printed.
execute_process(COMMAND ${on_events} events.txt "INT:\"event\":\"started\"" -- ${env} ${QXPROG}
                        --emulate ${board} --emulate ${board} --emulate ${board}
                        burn fw.bin --all --json --records interrupted.jsonl
                WORKING_DIRECTORY ${WORK_DIR} TIMEOUT 120 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${WORK_DIR}/events.txt events)
expect_equal("burn --all after SIGINT" "${rc}" "0")
expect_contains("summary after SIGINT" "${events}"
                "{\"event\":\"summary\",\"boards\":3,\"passed\":3,\"failed\":0}")
expect_whole_records(${WORK_DIR}/interrupted.jsonl 3)
expect_no_image_copy("burn --all stopped by SIGINT")

# A station stopped before its count has not done its job.
execute_process(COMMAND ${on_events} events.txt "TERM:\"event\":\"started\"" -- ${env} ${QXPROG} --emulate ${board}
                        station fw.bin --count 5 --json --records short.jsonl
                WORKING_DIRECTORY ${WORK_DIR} TIMEOUT 120 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${WORK_DIR}/events.txt events)
expect_equal("station short of its count" "${rc}" "1")
expect_contains("summary short of its count" "${events}"
                "\"boards\":1,\"passed\":1,\"failed\":0,\"count\":5,\"count_reached\":false}")
expect_whole_records(${WORK_DIR}/short.jsonl 1)

# A second SIGINT ends the run at once, naming what it abandons, and leaves
# no copy and no torn line behind.
execute_process(COMMAND ${on_events} events.txt "INT:\"event\":\"started\"" INT:stopping: -- ${env} ${QXPROG}
                        --emulate ${board},serial=A --emulate ${board},serial=B
                        burn fw.bin --all --json --records abandoned.jsonl
                WORKING_DIRECTORY ${WORK_DIR} TIMEOUT 60 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_equal("burn --all after a second SIGINT" "${rc}" "130")
expect_contains("abandoned burns named" "${err}" "interrupted again: abandoning the burns of Port")
expect_whole_records(${WORK_DIR}/abandoned.jsonl 0)
expect_no_image_copy("burn --all abandoned")

# The same when the run is stuck behind an event reader that never reads: the
# boards and the run's own note block on the full pipe, and the second SIGINT
# still ends the process within a second.
set(boards)
foreach(i RANGE 1 16)  # more events than a pipe holds
  list(APPEND boards --emulate ${board},serial=S${i})
endforeach()
execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/support/stuck_reader.sh ${env} ${QXPROG}
                        ${boards} burn fw.bin --all --json --records stuck.jsonl
                WORKING_DIRECTORY ${WORK_DIR} TIMEOUT 60 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_equal("burn --all behind a reader that never reads, second SIGINT" "${rc}" "130")
expect_contains("ended within a second" "${out}" "ended within a second")
expect_contains("abandon said" "${err}" "interrupted again:")
file(STRINGS ${WORK_DIR}/stuck.jsonl lines)
foreach(line ${lines})
  string(JSON result ERROR_VARIABLE torn GET "${line}" result)
  expect_equal("a whole line in stuck.jsonl" "${torn}" "NOTFOUND")
endforeach()
expect_no_image_copy("burn --all abandoned behind a stuck reader")
