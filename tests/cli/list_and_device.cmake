# qxprog list and the --device selector on emulated boards.
include(${CMAKE_CURRENT_LIST_DIR}/support/CliCheck.cmake)

set(boards --emulate pid=2404,bcd=021f,serial=AB7 --emulate pid=8846,port=12,serial=1)
set(class "{a5dcbf10-6530-11d2-901f-00c04fb951ed}")

run_qxprog(0 ${boards} list --json)
string(JSON count LENGTH "${out}")
expect_equal("json boards" "${count}" "2")
set(expected_0 index 0 name "Port7(ab7&)" path "\\\\?\\usb#vid_2f61&pid_2404#ab7#${class}" vendor 2F61 product 2404 chip_code 021F serial AB7 location "Port_#0001.Hub_#0001")
set(expected_1 index 1 name "Port1(1&)" path "\\\\?\\usb#vid_2f61&pid_8846#1#${class}" vendor 2F61 product 8846 chip_code 0100 serial 1 location "Port_#0012.Hub_#0001")
foreach(board 0 1)
  set(pairs ${expected_${board}})
  while(pairs)
    list(POP_FRONT pairs key value)
    string(JSON actual GET "${out}" ${board} ${key})
    expect_equal("json board ${board} ${key}" "${actual}" "${value}")
  endwhile()
endforeach()
string(JSON index_type TYPE "${out}" 0 index)
expect_equal("json index type" "${index_type}" "NUMBER")

run_qxprog(0 ${boards} list)
expect_equal("table" "${out}" "index  name  path  vendor  product  chip code  serial  location
0  Port7(ab7&)  \\\\?\\usb#vid_2f61&pid_2404#ab7#${class}  2F61  2404  021F  AB7  Port_#0001.Hub_#0001 (hub 1 · port 1)
1  Port1(1&)  \\\\?\\usb#vid_2f61&pid_8846#1#${class}  2F61  8846  0100  1  Port_#0012.Hub_#0001 (hub 1 · port 12)
")

# By serial number and by display name; "1" as an index and as another board's serial number is ambiguous.
run_qxprog(0 ${boards} --device ab7 info)
string(REGEX MATCH "product: +[0-9A-F]+" product "${out}")
expect_equal("by serial" "${product}" "product:   2404")
run_qxprog(0 ${boards} info --device "Port1(1&)")
string(REGEX MATCH "product: +[0-9A-F]+" product "${out}")
expect_equal("by name" "${product}" "product:   8846")
run_qxprog(1 --emulate pid=2404,serial=1,port=3 --emulate pid=8846,port=4 --device 1 info)
expect_equal("ambiguous" "${err}" "qxprog: --device 1 is ambiguous; it matches:
  0  Port1(1&)  \\\\?\\usb#vid_2f61&pid_2404#1#${class}  serial 1
  1  Port4(6&2f1c0a04)  \\\\?\\usb#vid_2f61&pid_8846#6&2f1c0a04&0&4#${class}
")
run_qxprog(1 ${boards} --device 5 info)
string(FIND "${err}" "qxprog: no board matches --device 5; the boards are:\n  0  Port7(ab7&)" at)
if(at EQUAL -1)
  message(FATAL_ERROR "unknown selector: ${err}")
endif()
