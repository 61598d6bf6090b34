# A production run reads every file it burns before it touches a board: a file
# that cannot be loaded ends the run at once (exit 1) with the loader's words.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

string(REPEAT "0123456789abcdef" 64 text)
file(WRITE ${WORK_DIR}/fw.bin "${text}")
file(COPY ${DATA_DIR}/hex/damaged-checksum.hex DESTINATION ${WORK_DIR})
file(WRITE ${WORK_DIR}/blank.txt " \n")
set(board "pid=2404,bcd=011f,version=0102030405")
set(osd "--osd-color|${DATA_DIR}/osd/color.txt|--osd-cmd|${DATA_DIR}/osd/cmd.txt")
string(REPEAT "n" 300 long)

# case | what stderr says | command after the boards, "|"-separated
set(cases
  "damaged firmware|The file format is incorrect! (damaged-checksum.hex, line |burn|damaged-checksum.hex|--all"
  "missing firmware|cannot read gone.hex: no such file|station|gone.hex"
  "firmware folder|a folder, not a file|burn|.|--all"
  "missing font|cannot read ${WORK_DIR}/gone.txt: no such file|station|fw.bin|${osd}|--osd-font|${WORK_DIR}/gone.txt"
  "blank font|blank.txt: no OSD data in the file|station|fw.bin|${osd}|--osd-font|blank.txt"
  "missing osd --all|no such file|osd|--color|gone.txt|--cmd|gone.txt|--font|gone.txt|--all"
  "long name|nnn...nnn|burn|${long}.hex|--all")
foreach(case ${cases})
  string(REPLACE "|" ";" arguments "${case}")
  list(POP_FRONT arguments name says)
  file(REMOVE_RECURSE ${WORK_DIR}/traces)
  file(MAKE_DIRECTORY ${WORK_DIR}/traces)
  run_qxprog(1 --emulate ${board} --emulate ${board} --trace ${WORK_DIR}/traces/t ${arguments}
             --records ${WORK_DIR}/traces/records.jsonl)
  expect_contains("${name}" "${err}" "${says}")
  expect_lacks("${name}: every board" "${err}${out}" "Please select")
  expect_lacks("${name}: the long name in full" "${err}" "${long}")
  file(GLOB touched ${WORK_DIR}/traces/*)
  expect_equal("${name}: no board touched, no records file" "${touched}" "")
endforeach()

# Each record names the OSD files it burnt by their SHA-256.
string(REPLACE "|" ";" osd "${osd}")
run_qxprog(0 --emulate ${board} station fw.bin ${osd} --osd-font ${DATA_DIR}/osd/font.txt --count 1
           --records osd.jsonl)
file(STRINGS ${WORK_DIR}/osd.jsonl records)
file(SHA256 ${DATA_DIR}/osd/font.txt font_sha)
string(JSON sha GET "${records}" osd_font_sha256)
string(JSON osd_check GET "${records}" osd_check)
string(JSON verified GET "${records}" verified)
expect_equal("font's SHA-256" "${sha}" "${font_sha}")
expect_equal("OSD written, not verified" "${osd_check}/${verified}" "written/OFF")
