# The records database's client library on Windows: libpq.dll and the OpenSSL
# DLLs it needs, cross-built from Debian's sources by scripts/build-pq-windows.sh
# into a prefix that QX_PQ_WINDOWS_DIR names (include/ and bin/). The programs
# include its header only and load the DLL when a database is first used
# (records/PqApi.h), from their own folder: qx_beside_pq_dlls(TARGET) copies
# the DLLs beside a program of the build, and the install (so the setup
# program) puts them beside the installed programs.
# Without the prefix the build takes the host's headers of the same library
# and ships no DLL: every use of a database then says the library is missing.
set(QX_PQ_WINDOWS_DIR "" CACHE PATH "libpq for Windows (scripts/build-pq-windows.sh): include/, bin/libpq.dll")
set(QX_PQ_DLL_NAMES libpq.dll libssl-3-x64.dll libcrypto-3-x64.dll)
set(QX_PQ_DLLS)
set(QX_PQ_HEADERS libpq-fe.h postgres_ext.h pg_config_ext.h libpq-events.h)
if(QX_PQ_WINDOWS_DIR)
  set(QX_PQ_INCLUDE_DIR ${QX_PQ_WINDOWS_DIR}/include)
  foreach(dll ${QX_PQ_DLL_NAMES})
    if(NOT EXISTS ${QX_PQ_WINDOWS_DIR}/bin/${dll})
      message(FATAL_ERROR "QX_PQ_WINDOWS_DIR=${QX_PQ_WINDOWS_DIR} has no bin/${dll} (scripts/build-pq-windows.sh makes it)")
    endif()
    list(APPEND QX_PQ_DLLS ${QX_PQ_WINDOWS_DIR}/bin/${dll})
  endforeach()
  install(FILES ${QX_PQ_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  message(STATUS "No QX_PQ_WINDOWS_DIR (scripts/build-pq-windows.sh): no libpq.dll beside the programs")
  # The headers alone, each linked from the host's folder: the folder as a
  # whole would bring the host's other headers into a Windows build.
  set(QX_PQ_INCLUDE_DIR ${CMAKE_BINARY_DIR}/libpq-headers)
  file(MAKE_DIRECTORY ${QX_PQ_INCLUDE_DIR})
  foreach(header ${QX_PQ_HEADERS})
    if(NOT EXISTS /usr/include/postgresql/${header})
      message(FATAL_ERROR "/usr/include/postgresql/${header} is missing (Debian package libpq-dev)")
    endif()
    file(CREATE_LINK /usr/include/postgresql/${header} ${QX_PQ_INCLUDE_DIR}/${header} SYMBOLIC)
  endforeach()
endif()
add_library(qx_libpq_header INTERFACE)
target_include_directories(qx_libpq_header INTERFACE ${QX_PQ_INCLUDE_DIR})
# ws2_32: the waits on the database's socket (platform/SocketWait.h).
set(QX_RECORDS_DB_LIBRARIES qx_libpq_header ws2_32)
