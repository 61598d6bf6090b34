# qxprog osd on an emulated board: the log on stdout, boxes on stderr, exit status.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)
set(files --color ${DATA_DIR}/osd/color.txt --cmd ${DATA_DIR}/osd/cmd.txt --font ${DATA_DIR}/osd/font.txt)

# All three regions burnt: the default colour address, typed command (six
# digits) and font (five digits) addresses.
run_qxprog(0 --emulate pid=2404 --trace ${WORK_DIR}/trace.txt osd ${files} --cmd-addr 060000 --font-addr 70000)
expect_equal("stdout" "${out}" "Osd Color Flash Burn Done!\nOsd Cmd Flash Burn Done!\nOsd Font Flash Burn Done!\n")
expect_equal("stderr" "${err}" "")
file(STRINGS ${WORK_DIR}/trace.txt trace)
list(FILTER trace INCLUDE REGEX "^out 00aaaa|^sleep")
string(JOIN "\n" trace ${trace})
expect_equal("erase commands and pauses" "${trace}" [[out 00aaaa0005000000 ok
out 00aaaa0040000000 ok
out 00aaaa0000000000 ok
sleep 500
out 00aaaa0006000000 ok
out 00aaaa0000000000 ok
out 00aaaa0000000000 ok
sleep 500
out 00aaaa0007000000 ok
out 00aaaa0000000000 ok
out 00aaaa0000000000 ok
sleep 500]])

# The device refuses the data: the colour region's line ends the chain.
run_qxprog(1 --emulate pid=2404,stall=DATA_BYTE osd ${files})
expect_equal("stdout" "${out}" "Osd Color Flash Burn fail!\n")

# An unreadable file: its read failure, then Burn's refusal; nothing burnt.
run_qxprog(1 --emulate pid=2404 osd --color ${WORK_DIR}/missing.txt --cmd ${DATA_DIR}/osd/cmd.txt
           --font ${DATA_DIR}/osd/font.txt)
expect_equal("stdout" "${out}" "")
expect_contains("stderr" "${err}" "读取 ${WORK_DIR}/missing.txt 文件失败！")
expect_contains("stderr" "${err}" "请先选择升级的文件")

# Usage errors.
run_qxprog(2 --emulate pid=2404 osd --color ${DATA_DIR}/osd/color.txt --cmd ${DATA_DIR}/osd/cmd.txt)
expect_contains("stderr" "${err}" "font is required")
run_qxprog(2 --emulate pid=2404 osd ${files} --cmd-addr 0x60000)
run_qxprog(2 --emulate pid=2404 osd ${files} --colour-addr 54000)
