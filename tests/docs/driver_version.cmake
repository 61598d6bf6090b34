# The driver's INF states the project's version, as Windows reads DriverVer:
# a date, then four numbers.
file(STRINGS ${INF} driver_ver REGEX "^DriverVer")
if(NOT driver_ver MATCHES "^DriverVer *= *[01][0-9]/[0-3][0-9]/20[0-9][0-9],${VERSION}\\.0$")
  message(FATAL_ERROR "${INF}: [${driver_ver}], expected the version ${VERSION}.0")
endif()
