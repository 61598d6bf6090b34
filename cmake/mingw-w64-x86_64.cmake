# Cross-builds 64-bit Windows programs with Debian's mingw-w64 (POSIX threads
# variant, which std::thread and std::mutex need) and runs them under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained program: the compiler's runtime and the threads library
# are linked in, so only the system's own DLLs are needed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and trace checks run the programs under Wine, in a Windows tree of the
# build's own and without Wine's diagnostics on their standard error.
find_program(QX_WINE NAMES wine)
if(QX_WINE)
  set(QX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine's Windows tree for the cross-built programs")
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${QX_WINEPREFIX} WINEDEBUG=-all ${QX_WINE})
endif()
