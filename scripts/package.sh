#!/usr/bin/env bash
# Builds the Debian package into dist/: a Release build of its own in
# build-package/ (programs and documents only, with Debian's hardening flags),
# packed by CPack with its dependencies read from the programs.
# QX_PACKAGE_TESTS=ON builds the tests and benchmarks in that same build, so
# that scripts/test.sh tests the very programs it packs, from one build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build-package
# Dates inside the package (its changelog) come from the last commit.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
# Debian's build flags: hardening, and -O2 rather than Release's -O3, at which
# GCC 12 sees overlapping copies in string concatenation that are not there.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DCMAKE_INSTALL_PREFIX=/usr \
  -DQX_UDEV_RULES_DIR=/usr/lib/udev/rules.d -DQX_SYSTEMD_UNIT_DIR=/lib/systemd/system -DQX_BUILD_TESTS=${QX_PACKAGE_TESTS:-OFF} -DQX_BUILD_BENCH=${QX_PACKAGE_TESTS:-OFF} \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$(nproc)"

rm -rf "$build/cpack"
cpack --config "$build/CPackConfig.cmake" -B "$PWD/$build/cpack"
mkdir -p dist
rm -f dist/qx-usb-programmer_*.deb
cp "$build"/cpack/qx-usb-programmer_*.deb dist/
ls -l dist/qx-usb-programmer_*.deb
