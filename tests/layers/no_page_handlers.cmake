# Production and the read-back commands burn and read through the functions
# of programming/ and osd/: they call no page event handler and learn no result
# from a log line. Run with -DSOURCE_DIR=<the project>.
file(GLOB_RECURSE sources ${SOURCE_DIR}/production/*.cpp ${SOURCE_DIR}/production/*.h)
list(APPEND sources ${SOURCE_DIR}/cli/CmdVersion.cpp ${SOURCE_DIR}/cli/CmdCrc.cpp)

# A page's event handlers, and the ways a log was read back for an outcome.
set(forbidden "OnBnClicked[A-Za-z]*\\(" "OnCbnSelchange[A-Za-z]*\\(" "OnDeviceOpened\\(" "LastLine\\(" "\\.Log\\(\\)"
              "starts_with\\(\"")
set(found "")
foreach(source ${sources})
  file(STRINGS ${source} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    foreach(pattern ${forbidden})
      if(line MATCHES "${pattern}")
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        string(APPEND found "${name}:${number}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "a page handler called, or a log line read for a result:\n${found}")
endif()
list(LENGTH sources count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} sources found under ${SOURCE_DIR}: the check would prove nothing")
endif()
