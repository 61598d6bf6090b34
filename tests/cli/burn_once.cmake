# A board is burnt once: a serial number that already passed the job in the
# station's journal is held and said so, and burnt again only when the
# operator (--reburn) or the job ("reburn": true) allows it.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

string(REPEAT "0123456789abcdef" 64 text)
file(MAKE_DIRECTORY ${WORK_DIR}/line)
file(WRITE ${WORK_DIR}/line/fw.bin "${text}")
set(board "pid=2404,bcd=011f,version=0102030405")
run_qxprog(0 job create line/line.qxjob --firmware line/fw.bin --no-version-marker --name "Line 1")

run_qxprog(0 --emulate ${board},serial=ONCE station --job line/line.qxjob --records once.jsonl --count 1)
# Plugged in again beside a new board: the new one is burnt, the one that passed is held.
run_qxprog(0 --emulate ${board},serial=ONCE,port=1 --emulate ${board},serial=NEW,port=2
           station --job line/line.qxjob --records once.jsonl --count 1)
expect_contains("held" "${out}" "[hub 1 · port 1] HELD: 序列号 ONCE 已经通过这个任务")
expect_contains("the other burnt" "${out}" "1 board: 1 passed, 0 failed")
run_qxprog(0 --lang en --emulate ${board},serial=ONCE station --job line/line.qxjob --records once.jsonl --count 1
           --reburn --json)
expect_contains("re-burn logged" "${out}" "\"line\":\"re-burn: serial ONCE already passed this job\"")
file(STRINGS ${WORK_DIR}/once.jsonl records)
set(seen "")
foreach(record ${records})
  string(JSON serial GET "${record}" serial)
  string(JSON reburn GET "${record}" reburn)
  list(APPEND seen "${serial}:${reburn}")
endforeach()
expect_equal("records" "${seen}" "ONCE:OFF;NEW:OFF;ONCE:ON")

# A job that allows re-burns burns it at once.
file(READ ${WORK_DIR}/line/line.qxjob job_text)
string(REPLACE "\"name\": \"Line 1\"" "\"name\": \"Line 1\",\n  \"reburn\": true" allowing "${job_text}")
file(WRITE ${WORK_DIR}/line/again.qxjob "${allowing}")
run_qxprog(0 --emulate ${board},serial=ONCE station --job line/again.qxjob --records again.jsonl --count 1)
run_qxprog(0 --emulate ${board},serial=ONCE station --job line/again.qxjob --records again.jsonl --count 1)
expect_lacks("not held" "${out}" "HELD")
file(STRINGS ${WORK_DIR}/again.jsonl records)
list(GET records 1 second)
string(JSON reburn GET "${second}" reburn)
expect_equal("second record is a re-burn" "${reburn}" "ON")
