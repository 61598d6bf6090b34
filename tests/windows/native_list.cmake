# qxprog.exe on the native backend with no board present: it says so and ends cleanly.
include(${CMAKE_CURRENT_LIST_DIR}/../cli/support/CliCheck.cmake)

run_qxprog(0 list)
expect_equal("list" "${out}" "USB BB device not found!\n")
expect_equal("list stderr" "${err}" "")
run_qxprog(0 list --json)
expect_equal("list --json" "${out}" "[]\n")
run_qxprog(1 info)
expect_contains("info" "${err}" "USB BB device not found!")
