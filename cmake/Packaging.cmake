# The Debian package (scripts/package.sh runs CPack's DEB generator on a build
# configured for /usr) and the documents it ships, installed by any install.
include(${PROJECT_SOURCE_DIR}/cmake/ManPages.cmake)

set(QX_PACKAGE_NAME qx-usb-programmer)
set(QX_PACKAGE_MAINTAINER "QX USB Programmer maintainers <maintainers@users.noreply.c-seed-22a2415c.example>")
set(QX_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${QX_PACKAGE_NAME})

install(FILES data/debian/copyright DESTINATION ${QX_PACKAGE_DOC_DIR})
# Dated from SOURCE_DATE_EPOCH when set, so that a rebuild gives the same file.
string(TIMESTAMP QX_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(data/debian/changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz COMMAND ${QX_GZIP} -9nkf changelog DEPENDS changelog VERBATIM)
add_custom_target(qx-changelog ALL DEPENDS changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${QX_PACKAGE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "burner for the flash of OSD chips behind a USB device")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "QX USB Programmer loads a firmware file (Intel HEX, binary or hex text),\n"
  "checks it against the chip, burns it into the flash of an on-screen-display\n"
  "chip through the chip's USB device and verifies its checksum, and burns the\n"
  "chip's OSD data. It comes as a desktop program (qx-usb-programmer) and a\n"
  "command-line tool for scripts and production lines (qxprog), with a udev\n"
  "rule that lets the user at the seat open the boards, and a systemd service\n"
  "template that runs an unattended station as the system user qxprog.")
set(CPACK_STRIP_FILES ON)
# The udev rule's folder is absolute: staged under DESTDIR like everything else.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries cannot tell: Qt's windowing plugins, the dialog font,
# adduser for the station's system user, and PostgreSQL's client library,
# which is loaded only when a records database is named: recommended, so apt
# installs it by default, while a bench without a database may go without
# (a run that names one then refuses to start, saying what is missing).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming, libpq5 (>= 14)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/data/debian/postinst ${PROJECT_SOURCE_DIR}/data/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
