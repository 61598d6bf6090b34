# The operator's languages: one Qt Linguist file per language (qx_<code>.ts),
# the system's own texts being the source. The desktop program compiles them
# with lrelease (gui/CMakeLists.txt); the Qt-free core gets a table generated
# from the same files by a CMake script, which every build (the cross build
# too) can run.
file(GLOB QX_TS_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/qx_*.ts)

# What lupdate reads and how: the core marks its texts with Tr() and
# QX_TRANSLATE_NOOP(), spelt as Qt's translate() and QT_TRANSLATE_NOOP().
set(QX_LUPDATE_FOLDERS gui cli protocol programming image usb osd production records platform emulator i18n)
set(QX_LUPDATE_OPTIONS -locations none -no-obsolete -source-language zh_CN
    -tr-function-alias translate+=Tr,QT_TRANSLATE_NOOP+=QX_TRANSLATE_NOOP)

set(QX_CORE_TABLE ${PROJECT_BINARY_DIR}/generated/CoreTranslations.cpp)
list(JOIN QX_TS_FILES "|" qx_ts_joined)
add_custom_command(OUTPUT ${QX_CORE_TABLE}
  COMMAND ${CMAKE_COMMAND} "-DTS_FILES=${qx_ts_joined}" "-DOUTPUT=${QX_CORE_TABLE}"
          -P ${CMAKE_CURRENT_LIST_DIR}/CoreTable.cmake
  DEPENDS ${QX_TS_FILES} ${CMAKE_CURRENT_LIST_DIR}/CoreTable.cmake ${CMAKE_CURRENT_LIST_DIR}/TsMessages.cmake
  COMMENT "Generating the core's translation tables"
  VERBATIM)
target_sources(qxcore PRIVATE ${QX_CORE_TABLE})

# `cmake --build build --target update_translations` brings every .ts file up
# to date with the sources (new texts come in unfinished, for Qt Linguist).
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Qt6 QUIET COMPONENTS LinguistTools)
  if(TARGET Qt6::lupdate)
    add_custom_target(update_translations
      COMMAND Qt6::lupdate ${QX_LUPDATE_OPTIONS} ${QX_LUPDATE_FOLDERS} -ts ${QX_TS_FILES}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      VERBATIM)
  endif()
endif()
