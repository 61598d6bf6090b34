# Production and the read-back commands burn and read through the functions
# of programming/ and osd/: they call no page event handler and learn no result
# from a log line. The functions themselves stand below the pages: apart from
# the pages' own files, nothing in programming/ or osd/ includes a page's
# header or names a page's class, and nothing anywhere reads a view's lines
# back for a burn's message. Run with -DSOURCE_DIR=<the project>.
cmake_policy(SET CMP0057 NEW)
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
# The functions below the pages. A page's class name in quotes is the
# translation context of the page's texts, not the class.
file(GLOB function_sources ${SOURCE_DIR}/programming/*.cpp ${SOURCE_DIR}/programming/*.h ${SOURCE_DIR}/osd/*.cpp
     ${SOURCE_DIR}/osd/*.h)
set(page_files CFWUpdate.h CFWUpdate.cpp BurnWorker.cpp CUpdateOSD.h CUpdateOSD.cpp)
set(function_count 0)
foreach(source ${function_sources})
  get_filename_component(file_name ${source} NAME)
  if(file_name IN_LIST page_files)
    continue()
  endif()
  math(EXPR function_count "${function_count} + 1")
  file(STRINGS ${source} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "(^|[^\"A-Za-z_])(CFWUpdate|CUpdateOSD)([^\"A-Za-z_]|$)")
      file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
      string(APPEND found "${name}:${number}: ${line}\n")
    endif()
  endforeach()
endforeach()
file(GLOB_RECURSE all_sources ${SOURCE_DIR}/programming/*.cpp ${SOURCE_DIR}/programming/*.h ${SOURCE_DIR}/osd/*.cpp
     ${SOURCE_DIR}/osd/*.h ${SOURCE_DIR}/production/*.cpp ${SOURCE_DIR}/production/*.h ${SOURCE_DIR}/cli/*.cpp
     ${SOURCE_DIR}/cli/*.h)
foreach(source ${all_sources})
  file(STRINGS ${source} lines REGEX "LastLine[A-Za-z]*View")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
    string(APPEND found "${name}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "a page's class below the pages, or a view read back for a message:\n${found}")
endif()
if(function_count LESS 15)
  message(FATAL_ERROR "only ${function_count} function sources found: the check would prove nothing")
endif()

list(LENGTH sources count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} sources found under ${SOURCE_DIR}: the check would prove nothing")
endif()
