# The language of qxprog's message texts: --lang en and zh, and, without it,
# the system's (on Linux its locale; under Wine the UI language is Wine's own).
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)
set(osd_missing osd --color ${WORK_DIR}/missing.txt --cmd ${DATA_DIR}/osd/cmd.txt --font ${DATA_DIR}/osd/font.txt)

run_qxprog(1 --lang en --emulate pid=2404 ${osd_missing})
expect_contains("stderr" "${err}" "Cannot read the file ${WORK_DIR}/missing.txt: ")
expect_contains("stderr" "${err}" "Please choose the files to burn first")
expect_lacks("stderr" "${err}" "读取")
expect_lacks("stderr" "${err}" "请先选择升级的文件")
run_qxprog(1 --lang en inspect missing.hex)
expect_contains("stderr" "${err}" "Cannot read the file missing.hex: ")
expect_lacks("stderr" "${err}" "！")

run_qxprog(1 --emulate pid=2404 ${osd_missing} --lang zh)
expect_contains("stderr" "${err}" "读取 ${WORK_DIR}/missing.txt 文件失败！")
expect_contains("stderr" "${err}" "请先选择升级的文件")
run_qxprog(1 --lang zh inspect missing.hex)
expect_contains("stderr" "${err}" "Read missing.hex File Fail！")

# Log lines stay as they are in every language.
run_qxprog(1 --lang en --emulate pid=2404,stall=DATA_BYTE osd --color ${DATA_DIR}/osd/color.txt
           --cmd ${DATA_DIR}/osd/cmd.txt --font ${DATA_DIR}/osd/font.txt)
expect_equal("stdout" "${out}" "Osd Color Flash Burn fail!\n")

run_qxprog(2 --lang fr list)
expect_contains("stderr" "${err}" "--lang")

if(NOT QXPROG_RUNNER)
  foreach(case "C|zh" "POSIX|zh" "zh_CN.UTF-8|zh" "de_DE.UTF-8|en" "en_US.UTF-8|en")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 locale)
    list(GET case 1 language)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE --unset=LC_MESSAGES LANG=C LC_ALL=${locale}
                            ${QXPROG} --emulate pid=2404 ${osd_missing}
                    WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(language STREQUAL "zh")
      expect_contains("LC_ALL=${locale}" "${err}" "请先选择升级的文件")
    else()
      expect_contains("LC_ALL=${locale}" "${err}" "Please choose the files to burn first")
    endif()
  endforeach()
endif()
