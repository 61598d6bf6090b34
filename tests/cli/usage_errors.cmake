# Usage errors exit 2 with a message on standard error; help lists every command.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

file(WRITE ${WORK_DIR}/fw.bin "0123456789abcdef")
# arguments | what standard error must name
set(cases
  "burn|FILE is required"
  "frobnicate|unknown command \"frobnicate\""
  "inspect fw.bin --mem 48K|--mem: 48K not in"
  "inspect fw.bin --crc crc16|--crc: crc16 not in"
  "--emulate pid=2404,bcd=zz list|--emulate: bcd"
  "--emulate pid=2404,colour=red list|--emulate: unknown field \"colour\""
  # A fault on a request the board's burn mode never sends would never bite.
  "--emulate pid=2404,bcd=011f,stall=DATA_WORD list|--emulate: stall: DATA_WORD is never sent to a board in byte mode (bcd=011f)"
  "--wait soon list|--wait"
  "--wait -1 list|--wait"
  "version extra|extra"
  "--device 0|A subcommand is required"
  "osd --color c --cmd m --font f --font-addr 1234|font-addr: needs 5 or 6 hexadecimal digits"
  "osd --color c --cmd m --font f --cmd-addr 1234567|cmd-addr: needs 5 or 6"
  "osd --color c --cmd m --font f --color-addr 5400g|color-addr: needs 5 or 6"
  "osd --color c --cmd m --font f --color-addr 0x5400|color-addr: needs 5 or 6"
  "station fw.bin --osd-color c --osd-cmd m --osd-font f --osd-font-addr 1234|font-addr: needs 5 or 6"
  # One board description per --emulate: what follows is the command, named when mistyped.
  "--emulate pid=2404 brun fw.bin|unknown command \"brun\" (did you mean burn?)"
  "--device 0 lst|unknown command \"lst\" (did you mean list?)"
  "burn fw.bin --recrods r.jsonl|unknown option \"--recrods\" (did you mean --records?)"
  "station fw.bin --cuont=3|unknown option \"--cuont\" (did you mean --count?)"
  "burn fw.bin --frobnicate|unknown option \"--frobnicate\"\n"
  "station fw.bin --count 0|--count: expected a whole number of boards from 1 to 1000000, got \"0\""
  "station fw.bin --count 2.5|--count: expected a whole number of boards from 1 to 1000000, got \"2.5\""
  "station fw.bin --port Port3|--port: expected a location such as Port_#0003.Hub_#0001")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 arguments)
  list(GET parts 1 expected)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  run_qxprog(2 ${arguments})
  expect_contains("stderr of qxprog ${arguments}" "${err}" "${expected}")
  expect_equal("stdout of qxprog ${arguments}" "${out}" "")
endforeach()

# A station's service on Linux is its systemd unit: qxprog service says so (Windows: tests/windows).
if(NOT QXPROG_RUNNER)
  foreach(arguments "service status" "service install --job j.qxjob --station line1" "service remove --station line1")
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
    run_qxprog(2 ${arguments})
    expect_contains("qxprog ${arguments} on Linux" "${err}" "the systemd unit qxprog-station@NAME")
  endforeach()
endif()

# Short messages: one line saying what is wrong, one saying where the usage is.
run_qxprog(2 station fw.bin --count 0)
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines line_count)
expect_equal("--count 0 in two lines: ${err}" "${line_count}" "2")

# The OSD files are spelt alike on osd and station; the short names stay as aliases.
run_qxprog(0 osd --help)
expect_contains("osd --help" "${out}" "--osd-color,--color")
run_qxprog(0 station --help)
expect_contains("station --help" "${out}" "--osd-color,--color")

run_qxprog(0 --help)
foreach(command burn convert crc inspect info list osd version)
  string(REGEX MATCH "\n  ${command} +[a-z]" listed "${out}")
  if(NOT listed)
    message(FATAL_ERROR "--help does not list ${command}:\n${out}")
  endif()
endforeach()
expect_contains("--help" "${out}" "pid=2404,bcd=021f,version=0102030405")
foreach(named "arrive=" "leave=" "location, detail" "Events (--json)" "station" "qxprog station firmware.hex --records")
  expect_contains("--help names ${named}" "${out}" "${named}")
endforeach()
run_qxprog(0 burn --help)
expect_contains("burn --help" "${out}" "--mem SIZE:{24K,32K,36K,54K,64K,64K+192K}")
expect_contains("burn --help" "${out}" "--backup")
