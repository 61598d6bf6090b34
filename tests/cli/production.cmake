# burn --all, osd --all and station on emulated boards: records, events, exit status.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

string(REPEAT "0123456789abcdef" 64 text)
file(WRITE ${WORK_DIR}/fw.bin "${text}")
set(board "pid=2404,bcd=011f,version=0102030405")

# Three boards, one faulty: the faulty one fails, the others pass, the records say so.
file(WRITE ${WORK_DIR}/records.jsonl "{\"kept\":true}\n")
run_qxprog(1 --emulate ${board},serial=S --emulate ${board},serial=S --emulate ${board},fail-after=20
           burn fw.bin --all --records records.jsonl)
expect_contains("summary" "${out}" "3 boards: 2 passed, 1 failed")
# Boards go by their slot; the display name and serial number stand beside it once.
# What to do with the board comes first, then the line that ended its run.
expect_contains("prefixed lines" "${out}" "[hub 1 · port 3] FAIL: 重新插好板子，再烧一次 (FW Write Aborted!)")
expect_contains("a pass read back" "${out}" "PASS: 已回读，校验一致")
expect_contains("why" "${out}" "[hub 1 · port 3] why: firmware, data stream: the board vanished at transfer 21")
expect_contains("name beside the slot" "${out}" "[hub 1 · port 3] burning Port3(6&2f1c0a03), serial -")
file(STRINGS ${WORK_DIR}/records.jsonl records)
list(LENGTH records count)
expect_equal("records appended" "${count}" "4")
list(GET records 0 first)
expect_equal("earlier record kept" "${first}" "{\"kept\":true}")
foreach(i 1 2 3)
  list(GET records ${i} record)
  string(JSON result GET "${record}" result)
  string(JSON name GET "${record}" board_name)
  string(JSON location GET "${record}" location)
  expect_contains("location of ${name}" "${location}" ".Hub_#0001")
  string(JSON sha GET "${record}" image_sha256)
  file(SHA256 ${WORK_DIR}/fw.bin expected_sha)
  expect_equal("sha of ${name}" "${sha}" "${expected_sha}")
  string(JSON failure GET "${record}" failure)
  string(JSON action GET "${record}" action)
  if(name STREQUAL "Port3(6&2f1c0a03)")
    expect_equal("faulty board" "${result}" "fail")
    expect_equal("faulty board's failure" "${failure} ${action}" "vanished reseat_retry")
  else()
    expect_equal("good board's failure" "${failure}${action}" "")
    expect_equal("good board ${name}" "${result}" "pass")
  endif()
endforeach()

# --device picks boards for --all; more than one --device without --all is a usage error.
run_qxprog(0 --emulate ${board} --emulate ${board} --emulate ${board} --device 0 --device 2 burn fw.bin --all)
expect_contains("picked" "${out}" "2 boards: 2 passed, 0 failed")
run_qxprog(2 --emulate ${board} --emulate ${board} --device 0 --device 1 burn fw.bin)

# A records file that cannot be written stops the run before any board is touched.
run_qxprog(1 --emulate ${board} --trace ${WORK_DIR}/untouched burn fw.bin --all --records ${WORK_DIR}/no/such/dir/r.jsonl)
expect_contains("records refused" "${err}" "cannot write the records file")
file(GLOB traces ${WORK_DIR}/untouched*)
expect_equal("no board touched" "${traces}" "")

# Trace files into a folder that does not exist: refused before the first board,
# as is a batch whose board is not there, and neither leaves an empty records file.
run_qxprog(1 --emulate ${board} --emulate ${board} --trace ${WORK_DIR}/no/such/dir/t burn fw.bin --all
           --records ${WORK_DIR}/refused.jsonl)
expect_contains("trace folder refused" "${err}" "no/such/dir does not exist")
expect_lacks("no board burnt" "${out}" "PASS")
run_qxprog(1 --emulate ${board} --device 7 burn fw.bin --all --records ${WORK_DIR}/refused.jsonl)
if(EXISTS ${WORK_DIR}/refused.jsonl)
  message(FATAL_ERROR "a refused start left ${WORK_DIR}/refused.jsonl")
endif()

# JSON events: one object a line, each naming its event, the last a summary.
run_qxprog(0 --emulate ${board} burn fw.bin --all --json)
string(REGEX REPLACE "\n$" "" events "${out}")
string(REPLACE "\n" ";" events "${events}")
list(GET events -1 summary)
string(JSON boards GET "${summary}" boards)
string(JSON passed GET "${summary}" passed)
expect_equal("summary event" "${boards}/${passed}" "1/1")
# fw.bin has no version marker: the warning comes first, then the board.
list(GET events 0 first_event)
string(JSON kind GET "${first_event}" event)
expect_equal("first event" "${kind}" "warning")
list(GET events 1 second_event)
string(JSON kind GET "${second_event}" event)
expect_equal("second event" "${kind}" "arrived")
expect_contains("finished event" "${out}" "\"event\":\"finished\",\"board\":")

# The station: a board present, one arriving later, one pulled mid-burn; SIGTERM
# ends it once the running burn is done, every record is complete, and the stop
# succeeds (the failed board is in the records and the summary).
set(station_boards --emulate pid=2404,bcd=011f,serial=FIRST
                   --emulate pid=2404,bcd=011f,serial=LATER,arrive=400
                   --emulate pid=2404,bcd=011f,serial=PULLED,arrive=200,leave=500)
if(QXPROG_RUNNER)
  # A Windows program gets no SIGTERM (Ctrl+C ends it there): it ends after its third board.
  run_qxprog(1 ${station_boards} station fw.bin --records station.jsonl --count 3)
  expect_contains("station summary" "${out}" "3 boards: 2 passed, 1 failed")
  set(expected_records 3)
else()
  find_program(TIMEOUT timeout REQUIRED)
  execute_process(COMMAND ${TIMEOUT} --preserve-status -s TERM 3 ${QXPROG} ${station_boards}
                    --emulate pid=2404,bcd=011f,serial=TERMED,arrive=2500
                    station fw.bin --records station.jsonl
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_contains("station summary" "${out}" "4 boards: 3 passed, 1 failed")
  expect_equal("station stopped by SIGTERM, a failed board among its boards" "${rc}" "0")
  set(expected_records 4)
endif()
file(STRINGS ${WORK_DIR}/station.jsonl records)
list(LENGTH records count)
expect_equal("station records" "${count}" "${expected_records}")
foreach(record ${records})
  string(JSON serial GET "${record}" serial)
  string(JSON result GET "${record}" result)
  if(serial STREQUAL "PULLED")
    expect_equal("pulled board" "${result}" "fail")
  else()
    expect_equal("board ${serial}" "${result}" "pass")
  endif()
endforeach()

# osd --all burns the three regions on every board.
set(osd --color ${DATA_DIR}/osd/color.txt --cmd ${DATA_DIR}/osd/cmd.txt --font ${DATA_DIR}/osd/font.txt)
run_qxprog(0 --emulate ${board} --emulate ${board} osd ${osd} --all)
expect_contains("osd summary" "${out}" "2 boards: 2 passed, 0 failed")

# A station says what it is about to do: the image, options, ports, records, and that it waits.
string(REPEAT "AA66AA66AA0102030405" 4 marked)
file(WRITE ${WORK_DIR}/marked.txt "${marked}")
run_qxprog(0 --emulate ${board},port=2 station marked.txt --count 1 --records start.jsonl --port "hub 1 port 2")
string(LENGTH "${marked}" file_length)
expect_contains("image line" "${out}" "station: image marked.txt (file ${file_length} bytes, image 64 bytes, SHA-256 ")
expect_contains("options line" "${out}" "station: options memory size from each chip, crc8, main area, no OSD, ends after 1 board")
expect_contains("ports line" "${out}" "station: ports hub 1 · port 2")
# The path as the system spells it (a drive letter and backslashes under Wine).
expect_contains("records line" "${out}" "station: records ")
expect_contains("records file" "${out}" "start.jsonl")
expect_contains("waiting line" "${out}" "station: waiting for boards\n")
expect_lacks("marked image, no warning" "${err}" "warning")
run_qxprog(0 --emulate ${board} station marked.txt --count 1 --json)
string(REGEX MATCH "^[^\n]*" first_event "${out}")
string(JSON kind GET "${first_event}" event)
string(JSON image_length GET "${first_event}" image image_length)
string(JSON state GET "${first_event}" state)
expect_equal("station event" "${kind}/${image_length}/${state}" "station/64/waiting for boards")

# A file without a version marker loads as an image all the same: the line is warned.
run_qxprog(0 --emulate ${board} burn fw.bin --all)
expect_contains("no marker warning" "${err}" "qxprog: warning: fw.bin: no version marker")
run_qxprog(0 --emulate ${board} burn fw.bin --all --json)
expect_contains("warning event" "${out}" "{\"event\":\"warning\",\"text\":\"fw.bin: no version marker")

# A port filter that matches no present board says so once, then the station waits.
if(NOT QXPROG_RUNNER)
  execute_process(COMMAND ${TIMEOUT} -s TERM 2 ${QXPROG} --emulate ${board},port=1 station fw.bin --port "Port_#0009.Hub_#0001"
                  WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_contains("no match" "${err}"
                  "qxprog: --port hub 1 · port 9 matches no present board (present: hub 1 · port 1); waiting for one")
endif()
