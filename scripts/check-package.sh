#!/usr/bin/env bash
# Checks the package scripts/package.sh wrote into dist/: it holds what the
# README promises, its dependencies were found, and lintian finds no error.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
debs=(dist/qx-usb-programmer_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "check-package: expected one package in dist/, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
failed=0
fail() { echo "check-package: $deb: $*" >&2; failed=1; }

files=$(dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|')
for path in \
  /usr/bin/qxprog \
  /usr/bin/qx-usb-programmer \
  /usr/lib/udev/rules.d/70-qx-usb-programmer.rules \
  /lib/systemd/system/qxprog-station@.service \
  /usr/share/applications/qx-usb-programmer.desktop \
  /usr/share/applications/qx-usb-programmer-operator.desktop \
  /usr/share/icons/hicolor/48x48/apps/qx-usb-programmer.png \
  /usr/share/man/man1/qxprog.1.gz \
  /usr/share/man/man1/qx-usb-programmer.1.gz \
  /usr/share/bash-completion/completions/qxprog \
  /usr/share/doc/qx-usb-programmer/copyright \
  /usr/share/doc/qx-usb-programmer/changelog.gz; do
  grep -qxF "$path" <<<"$files" || fail "lacks $path"
done
grep -q '^/etc/' <<<"$files" && fail "installs into /etc"

for page in qxprog qx-usb-programmer; do
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/man/man1/$page.1.gz" | gzip -t || fail "$page.1.gz is no gzip file"
done
controls=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tf -)
for script in postinst postrm; do
  grep -qxF "./$script" <<<"$controls" || fail "has no $script"
done
depends=$(dpkg-deb --field "$deb" Depends)
for library in libusb-1.0-0 libqt6widgets6 qt6-qpa-plugins; do
  grep -q "$library" <<<"$depends" || fail "does not depend on $library: $depends"
done

lintian --fail-on error "$deb" || fail "lintian reports errors"
exit $failed
