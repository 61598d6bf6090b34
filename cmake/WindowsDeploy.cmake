# The desktop program laid out as Qt's deployment tool lays it out on Windows:
# Qt's DLLs and the compiler's runtime beside the program, the platform plugin
# in platforms/, the style in styles/; nothing else from outside Windows. The
# build folder gets the same beside qx-usb-programmer.exe (with the offscreen
# platform and Qt Test for the tests), so the program runs from there as well.

set(QX_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "The compiler's runtime ${dll} is not where ${CMAKE_CXX_COMPILER} says it is")
  endif()
  file(REAL_PATH "${path}" path)
  list(APPEND QX_MINGW_RUNTIME_DLLS ${path})
endforeach()

set(QX_QT_DLLS $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>)
set(QX_QT_PLATFORM_PLUGIN $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>)
set(QX_QT_STYLE_PLUGIN $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>)

install(FILES ${QX_QT_DLLS} ${QX_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QX_QT_PLATFORM_PLUGIN} DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
install(FILES ${QX_QT_STYLE_PLUGIN} DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)

set(QX_DEPLOY_DIR ${PROJECT_BINARY_DIR})
set(QX_DEPLOY_EXTRA_DLLS)
if(QX_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  set(QX_DEPLOY_EXTRA_DLLS $<TARGET_FILE:Qt6::Test>)
endif()
add_custom_command(TARGET qx-usb-programmer POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_DEPLOY_DIR}/platforms ${QX_DEPLOY_DIR}/styles
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QX_QT_DLLS} ${QX_DEPLOY_EXTRA_DLLS} ${QX_MINGW_RUNTIME_DLLS}
          ${QX_DEPLOY_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QX_QT_PLATFORM_PLUGIN}
          $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin> ${QX_DEPLOY_DIR}/platforms
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QX_QT_STYLE_PLUGIN} ${QX_DEPLOY_DIR}/styles
  VERBATIM)

# How the programs built on Qt find it under Wine when they do not sit beside
# it (the tests): Wine's search path for DLLs, and Qt's for plugins. Wine hands
# no QT_ variable of the Unix side to a Windows program (they are meant for the
# Unix Qt); a WINEQT_ one reaches it under its QT_ name: QX_QT_ENV is the
# prefix to use. Qt Test logs to the debugger when no console is attached,
# which under Wine is nowhere: it is told to write to the output instead.
string(REPLACE "/" "\\" QX_DEPLOY_DIR_NATIVE "Z:${QX_DEPLOY_DIR}")
set(QX_QT_ENV WINEQT_ PARENT_SCOPE)
set(QX_QT_RUN_ENVIRONMENT "WINEPATH=${QX_DEPLOY_DIR_NATIVE}" "WINEQT_PLUGIN_PATH=${QX_DEPLOY_DIR_NATIVE}"
    "WINEQT_FORCE_STDERR_LOGGING=1")

# The offscreen platform on Windows reads fonts from one folder, not from the
# system: the tests get the fonts they have on Linux (DejaVu, and AR PL UMing
# for Chinese, from Debian's packages), linked into the build.
set(QX_TEST_FONT_DIR ${PROJECT_BINARY_DIR}/test-fonts)
file(MAKE_DIRECTORY ${QX_TEST_FONT_DIR})
foreach(font truetype/dejavu/DejaVuSans.ttf truetype/dejavu/DejaVuSans-Bold.ttf truetype/dejavu/DejaVuSansMono.ttf
             truetype/arphic/uming.ttc)
  if(EXISTS /usr/share/fonts/${font})
    get_filename_component(name ${font} NAME)
    file(CREATE_LINK /usr/share/fonts/${font} ${QX_TEST_FONT_DIR}/${name} SYMBOLIC)
  else()
    message(STATUS "No /usr/share/fonts/${font}: the window tests under Wine go without it")
  endif()
endforeach()
string(REPLACE "/" "\\" QX_TEST_FONT_DIR_NATIVE "Z:${QX_TEST_FONT_DIR}")
list(APPEND QX_QT_RUN_ENVIRONMENT "WINEQT_QPA_FONTDIR=${QX_TEST_FONT_DIR_NATIVE}")
set(QX_QT_RUN_ENVIRONMENT ${QX_QT_RUN_ENVIRONMENT} PARENT_SCOPE)
