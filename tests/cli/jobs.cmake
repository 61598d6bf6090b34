# Job files: written, copied with their files to another folder and used
# there, refused when a file changed, a job file is damaged, or an option
# contradicts the job.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

string(REPEAT "0123456789abcdef" 64 text)
file(MAKE_DIRECTORY ${WORK_DIR}/line)
file(WRITE ${WORK_DIR}/line/fw.bin "${text}")
foreach(part color cmd font)
  file(COPY ${DATA_DIR}/osd/${part}.txt DESTINATION ${WORK_DIR}/line)
endforeach()
set(board "pid=2404,bcd=011f,version=0102030405")

run_qxprog(0 job create line/line3.qxjob --firmware line/fw.bin --crc crc32 --name "Line 3"
           --osd-color line/color.txt --osd-cmd line/cmd.txt --osd-font line/font.txt --osd-font-addr 70000)
file(READ ${WORK_DIR}/line/line3.qxjob job_text)
string(JSON firmware_file GET "${job_text}" firmware file)
expect_equal("firmware named relative to the job" "${firmware_file}" "fw.bin")
string(JSON font_addr GET "${job_text}" osd font address)
expect_equal("font address" "${font_addr}" "70000")

# A file outside the job's folder cannot be fixed in it; a file the burn would refuse neither.
run_qxprog(1 job create other.qxjob --firmware line/fw.bin --osd-color line/color.txt
           --osd-cmd line/cmd.txt --osd-font ${DATA_DIR}/osd/font.txt)
expect_contains("outside refused" "${err}" "outside the job's folder")
file(WRITE ${WORK_DIR}/line/bad.hex ":10000000zz\n")
run_qxprog(1 job create line/bad.qxjob --firmware line/bad.hex)
expect_contains("unloadable refused" "${err}" "line/bad.hex")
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
  expect_equal("record's job" "${name} ${sha} ${crc}" "Line 3 ${job_sha} crc32")
  expect_contains("image from the copy" "${image}" "copy")
endforeach()
run_qxprog(0 --emulate ${board} burn --job copy/line3.qxjob --all)
expect_contains("burn --job" "${out}" "1 board: 1 passed, 0 failed")

# An option that would change what the job fixes is a usage error.
foreach(args "station;--job;copy/line3.qxjob;copy/fw.bin" "station;--job;copy/line3.qxjob;--mem;32K"
             "station;--job;copy/line3.qxjob;--osd-cmd-addr;61000" "station;--job;copy/line3.qxjob;--port;Port1"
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
file(WRITE ${WORK_DIR}/copy/notjson.qxjob "name = Line 3\n")
file(WRITE ${WORK_DIR}/copy/v7.qxjob "${v7}")
file(WRITE ${WORK_DIR}/copy/nomem.qxjob "${nomem}")
file(WRITE ${WORK_DIR}/copy/outside.qxjob "${outside}")
foreach(case "notjson;not a job file" "v7;unknown format version 7" "nomem;missing key \"memory\""
             "outside;key \"firmware.file\" names ../fw.bin, outside the job's folder" "absent;no such file")
  list(GET case 0 name)
  list(GET case 1 problem)
  run_qxprog(1 job check copy/${name}.qxjob)
  expect_contains("${name}" "${err}" "copy/${name}.qxjob: ${problem}")
  run_qxprog(1 --emulate ${board} --trace ${WORK_DIR}/bad-${name} station --job copy/${name}.qxjob --count 1)
  expect_contains("station ${name}" "${err}" "copy/${name}.qxjob: ${problem}")
  file(GLOB traces ${WORK_DIR}/bad-${name}*)
  expect_equal("nothing burnt for ${name}" "${traces}" "")
endforeach()
