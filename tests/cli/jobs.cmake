# Job files: written, copied with their files to another folder and used
# there, refused when a file changed, a job file is damaged or would mislead a
# station, or an option contradicts the job.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

string(REPEAT "0123456789abcdef" 64 text)
file(MAKE_DIRECTORY ${WORK_DIR}/line)
file(WRITE ${WORK_DIR}/line/fw.bin "${text}")
foreach(part color cmd font)
  file(COPY ${DATA_DIR}/osd/${part}.txt DESTINATION ${WORK_DIR}/line)
endforeach()
set(board "pid=2404,bcd=011f,version=0102030405")

# fw.bin has no version marker: a job burns it only when it says so.
set(create job create line/line3.qxjob --firmware line/fw.bin --crc crc32 --name "Line 3" --job-version 2026-12b
           --osd-color line/color.txt --osd-cmd line/cmd.txt --osd-font line/font.txt --osd-font-addr 70000)
run_qxprog(1 ${create})
expect_contains("no version marker" "${err}" "no version marker (AA 66 AA 66 AA)")
run_qxprog(0 ${create} --no-version-marker)
file(READ ${WORK_DIR}/line/line3.qxjob job_text)
string(JSON firmware_file GET "${job_text}" firmware file)
expect_equal("firmware named relative to the job" "${firmware_file}" "fw.bin")
string(JSON font_addr GET "${job_text}" osd font address)
expect_equal("font address" "${font_addr}" "70000")
string(JSON marker GET "${job_text}" firmware version_marker)
expect_equal("the job says its firmware has no marker" "${marker}" "OFF")
# An existing job is replaced only when asked.
run_qxprog(1 ${create} --no-version-marker)
expect_contains("no replacing" "${err}" "line/line3.qxjob: already exists (--force replaces it)")
run_qxprog(0 ${create} --no-version-marker --force)
file(READ ${WORK_DIR}/line/line3.qxjob forced_text)
expect_equal("replaced alike" "${forced_text}" "${job_text}")

# What a station would misread is refused when the job is made: a port no
# board can have, OSD data that is none, a password in the database URL
# (never printed), a file whose real place is outside the job's folder.
file(WRITE ${WORK_DIR}/line/notosd.txt ":10000000A1B2C3D4\n")
set(ok job create line/x.qxjob --firmware line/fw.bin --no-version-marker)
set(osd_but_color --osd-cmd line/cmd.txt --osd-font line/font.txt)
set(refusals "2|--port|Port1|expected a location such as Port_#0003.Hub_#0001"
             "1|--osd-color|line/notosd.txt|notosd.txt: not OSD data"
             "1|--records|../x.jsonl|outside the job's folder"
             "1|--records|line/logs/x.jsonl|key \"records\" must be a file name in the job's folder")
if(NOT QXPROG_RUNNER)  # the Windows build has no records database, so no URL to read
  list(APPEND refusals "1|--records-db|postgresql://station:s3cret@db/production|--records-db holds a password")
endif()
foreach(case ${refusals})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 rc)
  list(GET case 1 option)
  list(GET case 2 value)
  list(GET case 3 problem)
  set(extra)
  if(option STREQUAL "--osd-color")
    set(extra ${osd_but_color})
  endif()
  run_qxprog(${rc} ${ok} ${option} ${value} ${extra})
  expect_contains("create ${option} ${value}" "${err}" "${problem}")
  expect_lacks("create ${option}: the password" "${err}${out}" "s3cret")
  if(EXISTS ${WORK_DIR}/line/x.qxjob)
    message(FATAL_ERROR "a job was written with ${option} ${value}")
  endif()
endforeach()
if(NOT QXPROG_RUNNER)
  file(WRITE ${WORK_DIR}/outside.bin "${text}")
  file(CREATE_LINK ${WORK_DIR}/outside.bin ${WORK_DIR}/line/link.bin SYMBOLIC)
  run_qxprog(1 job create line/x.qxjob --firmware line/link.bin --no-version-marker)
  expect_contains("symbolic link out" "${err}" "outside the job's folder")
  file(REMOVE ${WORK_DIR}/line/link.bin)
endif()
# A name that would retitle and clear the terminal is shown escaped, and kept as it is in JSON.
string(ASCII 27 esc)
string(ASCII 7 bel)
run_qxprog(0 job create line/db.qxjob --firmware line/fw.bin --no-version-marker --name "L${esc}]2${bel}${esc}[2J"
           --records-db "host=db.line port=5432 dbname=production user=station")
expect_contains("create escapes the name" "${out}" "job \"L\\x1b]2\\x07\\x1b[2J\"")
run_qxprog(0 job show line/db.qxjob --json)
string(JSON shown_name GET "${out}" name)
expect_equal("show --json keeps the name" "${shown_name}" "L${esc}]2${bel}${esc}[2J")
run_qxprog(0 job show line/db.qxjob)
expect_contains("show escapes the name" "${out}" "L\\x1b]2\\x07\\x1b[2J")
expect_lacks("show writes no control character" "${out}" "${esc}")
if(NOT QXPROG_RUNNER)  # the Windows build has no records database to label
  expect_contains("show names the database" "${out}" "station@production on db.line:5432")
endif()
file(REMOVE ${WORK_DIR}/line/db.qxjob)

# A file outside the job's folder cannot be fixed in it; a file the burn would refuse neither.
run_qxprog(1 job create other.qxjob --firmware line/fw.bin --osd-color line/color.txt
           --osd-cmd line/cmd.txt --osd-font ${DATA_DIR}/osd/font.txt)
expect_contains("outside refused" "${err}" "outside the job's folder")
file(WRITE ${WORK_DIR}/line/bad.hex ":10000000zz\n")
run_qxprog(1 job create line/bad.qxjob --firmware line/bad.hex)
expect_contains("unloadable refused" "${err}" "bad.hex")
if(EXISTS ${WORK_DIR}/line/bad.qxjob)
  message(FATAL_ERROR "a job was written for a file that does not load")
endif()

# The folder copied elsewhere: the job is used there, every record and event naming it.
file(COPY ${WORK_DIR}/line/ DESTINATION ${WORK_DIR}/copy)
file(REMOVE ${WORK_DIR}/line/fw.bin)
run_qxprog(0 job check copy/line3.qxjob)
run_qxprog(0 job show copy/line3.qxjob --json)
string(JSON shown_name GET "${out}" name)
expect_equal("show --json" "${shown_name}" "Line 3")
file(SHA256 ${WORK_DIR}/copy/line3.qxjob job_sha)
run_qxprog(0 --emulate ${board},serial=A --emulate ${board},serial=B
           station --job copy/line3.qxjob --count 2 --records records.jsonl --json)
expect_contains("events name the job" "${out}"
                "\"event\":\"summary\",\"boards\":2,\"passed\":2,\"failed\":0,\"job_name\":\"Line 3\",\"job_sha256\":\"${job_sha}\"")
file(STRINGS ${WORK_DIR}/records.jsonl records)
list(LENGTH records count)
expect_equal("records" "${count}" "2")
foreach(record ${records})
  string(JSON name GET "${record}" job_name)
  string(JSON sha GET "${record}" job_sha256)
  string(JSON image GET "${record}" image_file)
  string(JSON crc GET "${record}" crc_type)
  string(JSON version GET "${record}" job_version)
  string(JSON marker GET "${record}" image_version_marker)
  expect_equal("record's job" "${name} ${sha} ${crc} ${version} ${marker}" "Line 3 ${job_sha} crc32 2026-12b OFF")
  expect_contains("image from the copy" "${image}" "copy")
endforeach()
run_qxprog(0 --emulate ${board} burn --job copy/line3.qxjob --all)
expect_contains("burn --job" "${out}" "1 board: 1 passed, 0 failed")

# An option that would change what the job fixes is a usage error.
foreach(args "station;--job;copy/line3.qxjob;copy/fw.bin" "station;--job;copy/line3.qxjob;--mem;32K"
             "station;--job;copy/line3.qxjob;--osd-cmd-addr;61000" "station;--job;copy/line3.qxjob;--port;Port_#0001.Hub_#0001"
             "burn;--job;copy/line3.qxjob;--all;--crc;crc8" "burn;--job;copy/line3.qxjob")
  run_qxprog(2 --emulate ${board} ${args})
endforeach()
expect_contains("names the option" "${err}" "--all")

# One byte of the firmware changed: check and station refuse it, naming the file and both hashes.
file(READ ${WORK_DIR}/copy/fw.bin old_fw)
string(SHA256 old_sha "${old_fw}")
string(REGEX REPLACE "^0" "1" new_fw "${old_fw}")
file(WRITE ${WORK_DIR}/copy/fw.bin "${new_fw}")
string(SHA256 new_sha "${new_fw}")
run_qxprog(1 job check copy/line3.qxjob)
expect_contains("check names the file and hashes" "${err}" "fw.bin: SHA-256 is ${new_sha}, the job names ${old_sha}")
run_qxprog(1 --emulate ${board} --trace ${WORK_DIR}/untouched station --job copy/line3.qxjob --count 1)
expect_contains("station refuses" "${err}" "fw.bin: SHA-256 is ${new_sha}")
file(GLOB traces ${WORK_DIR}/untouched*)
expect_equal("no board touched" "${traces}" "")
file(REMOVE ${WORK_DIR}/copy/fw.bin)
run_qxprog(1 job check copy/line3.qxjob)
expect_contains("missing file" "${err}" "fw.bin: no such file")

# Damaged job files: each message names the file and the problem, and nothing is burnt.
string(REPLACE "\"format_version\": 1" "\"format_version\": 7" v7 "${job_text}")
string(REPLACE "\"memory\"" "\"mem\"" nomem "${job_text}")
string(REPLACE "\"file\": \"fw.bin\"" "\"file\": \"../fw.bin\"" outside "${job_text}")
string(REPLACE "\"area\"" "\"ports\": [\"Port1\"],\n  \"area\"" badport "${job_text}")
string(REPLACE "\"area\"" "\"records\": \"../../.profile\",\n  \"area\"" badrecords "${job_text}")
string(REPLACE "\"area\"" "\"database\": \"postgresql://station:s3cret@db/production\",\n  \"area\"" password "${job_text}")
string(REPLACE "\"area\"" "\"name\": \"Line 4\",\n  \"area\"" twice "${job_text}")
string(REPLACE "\"crc\": \"crc32\"," "\"crc\": crc32," malformed "${job_text}")
string(REPEAT "x" 201 long_name)
string(JSON longname SET "${job_text}" name "\"${long_name}\"")
file(WRITE ${WORK_DIR}/copy/longname.qxjob "${longname}")
file(WRITE ${WORK_DIR}/copy/badport.qxjob "${badport}")
file(WRITE ${WORK_DIR}/copy/badrecords.qxjob "${badrecords}")
file(WRITE ${WORK_DIR}/copy/password.qxjob "${password}")
file(WRITE ${WORK_DIR}/copy/twice.qxjob "${twice}")
file(WRITE ${WORK_DIR}/copy/malformed.qxjob "${malformed}")
file(WRITE ${WORK_DIR}/copy/notjson.qxjob "name = Line 3\n")
file(WRITE ${WORK_DIR}/copy/v7.qxjob "${v7}")
file(WRITE ${WORK_DIR}/copy/nomem.qxjob "${nomem}")
file(WRITE ${WORK_DIR}/copy/outside.qxjob "${outside}")
set(refused_jobs "notjson|not a job file (malformed JSON at line 1" "v7|unknown format version 7"
             "nomem|unknown key \"mem\""
             "badport|key \"ports\": expected a location such as" "badrecords|key \"records\" must be a file name"
             "twice|key \"name\" is given twice"
             "longname|key \"name\" is 201 bytes long: a job's name has at most 200 bytes"
             "malformed|not a job file (malformed JSON at line 12, column 10"
             "outside|key \"firmware.file\" names ../fw.bin, outside the job's folder" "absent|no such file")
if(NOT QXPROG_RUNNER)  # the Windows build has no records database, so no URL to read
  list(APPEND refused_jobs "password|key \"database\" holds a password")
endif()
foreach(case IN LISTS refused_jobs)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 problem)
  run_qxprog(1 job check copy/${name}.qxjob)
  expect_contains("${name}" "${err}" "copy/${name}.qxjob: ${problem}")
  run_qxprog(1 --emulate ${board} --trace ${WORK_DIR}/bad-${name} station --job copy/${name}.qxjob --count 1)
  expect_contains("station ${name}" "${err}" "copy/${name}.qxjob: ${problem}")
  expect_lacks("station ${name}: the password" "${err}${out}" "s3cret")
  file(GLOB traces ${WORK_DIR}/bad-${name}*)
  expect_equal("nothing burnt for ${name}" "${traces}" "")
endforeach()

# A station's name keys its row in the line view: one too long is refused before any board.
run_qxprog(1 --emulate ${board} --trace ${WORK_DIR}/long-station station --job line/line3.qxjob --name ${long_name}
           --count 1)
expect_contains("long station name" "${err}" "the station's name is 201 bytes long: a station's name has at most 200 bytes")
file(GLOB traces ${WORK_DIR}/long-station*)
expect_equal("nothing burnt for a long station name" "${traces}" "")
