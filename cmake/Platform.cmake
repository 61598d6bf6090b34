# What differs between the platforms: the USB stack, the libraries the
# platform files need, and where the header-only libraries come from.
# Platform files are named after their platform (FooPosix.cpp, FooWindows.cpp)
# or USB stack (Libusb..., WinUsb...); qx_platform_sources() keeps the ones of
# the platform being built.
find_package(PkgConfig)

if(WIN32)
  # SetupAPI discovery, WinUSB, device notifications and the registry; the
  # command line's wide arguments. Wide (UTF-16) interfaces throughout.
  set(QX_USB_LIBRARIES setupapi winusb cfgmgr32 advapi32)
  # The command line's wide arguments and the common data folder (shell32);
  # the station's service takes the rest from advapi32.
  set(QX_CLI_PLATFORM_LIBRARIES shell32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _FILE_OFFSET_BITS=64 _WIN32_WINNT=0x0A00)
  include(cmake/PqWindows.cmake)
else()
  pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
  set(QX_USB_LIBRARIES PkgConfig::LIBUSB)
  set(QX_CLI_PLATFORM_LIBRARIES)
  # The records database's client library: its header only, for the library
  # is loaded when a database is first used (records/PqApi.h); the tests that
  # set up their servers link it.
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
  add_library(qx_libpq_header INTERFACE)
  target_include_directories(qx_libpq_header INTERFACE ${LIBPQ_INCLUDE_DIRS})
  set(QX_RECORDS_DB_LIBRARIES qx_libpq_header ${CMAKE_DL_LIBS})
endif()

# Copies the records database's DLLs (QX_PQ_DLLS, on Windows) beside a program
# of the build, which loads them from its own folder only.
function(qx_beside_pq_dlls target)
  if(QX_PQ_DLLS)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QX_PQ_DLLS} $<TARGET_FILE_DIR:${target}> VERBATIM)
  endif()
endfunction()

function(qx_platform_sources var)
  set(sources ${${var}})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "(Posix\\.cpp|/Libusb[^/]*\\.cpp)$")
  else()
    list(FILTER sources EXCLUDE REGEX "(Windows\\.cpp|/WinUsb[^/]*\\.cpp)$")
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# CLI11 and nlohmann-json are header-only. A cross build takes Debian's copies
# of the headers, each from a folder of its own: the host's /usr/include as a
# whole would hide the target's C library.
if(CMAKE_CROSSCOMPILING)
  set(QX_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the host keeps the CLI and nlohmann header folders")
  set(QX_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only)
  foreach(folder CLI nlohmann)
    if(NOT EXISTS ${QX_HOST_INCLUDE_DIR}/${folder})
      message(FATAL_ERROR "${QX_HOST_INCLUDE_DIR}/${folder} is missing (Debian packages libcli11-dev, nlohmann-json3-dev)")
    endif()
    file(MAKE_DIRECTORY ${QX_HEADER_ONLY_DIR})
    file(CREATE_LINK ${QX_HOST_INCLUDE_DIR}/${folder} ${QX_HEADER_ONLY_DIR}/${folder} SYMBOLIC)
  endforeach()
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${QX_HEADER_ONLY_DIR})
else()
  find_package(CLI11 REQUIRED)
  find_package(nlohmann_json 3.10 REQUIRED)
endif()

# Programs on Qt take the compiler's runtime from its DLLs, as Qt's own DLLs
# do, so that a process holds one runtime; everything else on Windows links it
# in (the toolchain's -static). Called in the folder of such programs.
macro(qx_use_shared_runtime)
  if(WIN32)
    string(REGEX REPLACE "(^| )-static( |$)" " " CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS}")
  endif()
endmacro()
