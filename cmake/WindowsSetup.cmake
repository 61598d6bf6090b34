# The Windows setup program, made with NSIS from what `cmake --install` puts in
# its bin folder: `cmake --build . --target windows-setup` writes
# qx-usb-programmer-<version>-setup.exe into the build folder.
# The driver's INF goes with the programs, for the administrator to sign and install.
install(FILES ${QX_DRIVER_INF} DESTINATION ${CMAKE_INSTALL_BINDIR}/driver)

find_program(QX_MAKENSIS makensis)
if(NOT QX_MAKENSIS)
  message(STATUS "makensis not found (Debian package nsis): no Windows setup program")
  return()
endif()

set(QX_SETUP_FILE ${PROJECT_BINARY_DIR}/qx-usb-programmer-${PROJECT_VERSION}-setup.exe)
set(QX_SETUP_STAGE ${PROJECT_BINARY_DIR}/setup-stage)
# Everything cmake --install copies, though only its bin folder is packed.
set(QX_SETUP_DEPENDS qxprog qx-changelog)
set(QX_SETUP_DEFINES)
if(TARGET qx-usb-programmer)
  list(APPEND QX_SETUP_DEPENDS qx-usb-programmer)
  list(APPEND QX_SETUP_DEFINES -DWITH_GUI)
endif()

add_custom_target(windows-setup
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QX_SETUP_STAGE}
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${QX_SETUP_STAGE} --strip
  COMMAND ${CMAKE_COMMAND} -DSTAGE_DIR=${QX_SETUP_STAGE}/${CMAKE_INSTALL_BINDIR} -DFILE_LIST=${QX_SETUP_STAGE}/files
          -P ${PROJECT_SOURCE_DIR}/cmake/WindowsSetupFiles.cmake
  COMMAND ${QX_MAKENSIS} -V2 -NOCD -DVERSION=${PROJECT_VERSION} -DSTAGE_DIR=${QX_SETUP_STAGE}/${CMAKE_INSTALL_BINDIR}
          -DFILE_LIST=${QX_SETUP_STAGE}/files -DOUT_FILE=${QX_SETUP_FILE} ${QX_SETUP_DEFINES}
          ${PROJECT_SOURCE_DIR}/data/windows/qx-usb-programmer.nsi
  DEPENDS ${QX_SETUP_DEPENDS}
  BYPRODUCTS ${QX_SETUP_FILE}
  VERBATIM)
