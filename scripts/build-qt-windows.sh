#!/usr/bin/env bash
# Cross-builds Qt's base module for 64-bit Windows (mingw-w64, POSIX threads)
# from Debian's source package, in the version of this machine's Qt tools, which
# serve the cross build (moc, uic, rcc, lrelease). Only what the desktop program
# and its tests need is built: Core, Gui, Widgets, Test, the windows, offscreen
# and minimal platform plugins and the Windows styles.
#
# The result goes to the user's cache folder, keyed by Qt's version and a hash
# of the options, and is reused once complete (the stamp file is written last).
# Prints the folder on its last line of output.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian-sources.sh

packages=(
  cmake ninja-build dpkg-dev
  g++-mingw-w64-x86-64-posix
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools
)

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)

# Everything that changes what is installed is in these options: the cache's
# name carries their hash. Off: the modules the program does not use (SQL,
# network, D-Bus, XML, printing, concurrency, OpenGL, Vulkan), the image
# formats it never reads, Markdown and ODF text, the Direct2D platform plugin,
# tablet events (Debian's source has no Windows tablet header), examples, tests
# and docs.
qt_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_network=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_opengl=OFF
  -DINPUT_opengl=no
  -DFEATURE_vulkan=OFF
  -DFEATURE_direct2d=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_ico=OFF
  -DFEATURE_zstd=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_textodfwriter=OFF
  -DFEATURE_pkg_config=OFF
  -DFEATURE_testlib=ON
  -DFEATURE_widgets=ON
)

# The compilers, as the options' hash must see them.
toolchain='set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)'

options_hash=$(printf '%s\n' "${qt_options[@]}" "$toolchain" | sha256sum | cut -c1-10)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/qx-usb-programmer

if [ -z "$qt_version" ]; then
  install_missing_packages
  qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
fi
upstream_version=${qt_version%%+*}
upstream_version=${upstream_version%%-*}
prefix=$cache_root/qt-$upstream_version-mingw64-$options_hash
stamp=$prefix/.complete

reuse_complete() {
  if [ -f "$stamp" ]; then
    echo "$prefix"
    exit 0
  fi
}
reuse_complete
install_missing_packages
lock_cache "$cache_root/qt-build.lock"
reuse_complete  # another run may have finished it meanwhile
work=$prefix.build
mkdir -p "$work"
if [ ! -d "$work/source" ]; then
  add_source_entries
  fetch_source_package qt6-base "$qt_version" "$work/source" exact >/dev/null
fi
# Qt 6.4 builds its DirectWrite font database into Gui only along with
# Direct2D, which the windows plugin forgets when it offers that database (an
# option; GDI's is the default): offer it only when it was built.
sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
  "$work/source/src/plugins/platforms/windows/qwindowsintegration.cpp"
printf '%s\n' "$toolchain" >"$work/toolchain.cmake"

# A build interrupted part way resumes where it stopped.
cmake -S "$work/source" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${qt_options[@]}"
cmake --build "$work/build" -j "${QX_QT_JOBS:-$(nproc)}"
cmake --install "$work/build"

# The build tree is gigabytes; the install is what is reused.
printf '%s\n' "$qt_version" "${qt_options[@]}" >"$stamp"
rm -rf "$work"
echo "$prefix"
