#!/usr/bin/env bash
# Cross-builds PostgreSQL's client library (libpq) for 64-bit Windows
# (mingw-w64, POSIX threads) as a DLL, over OpenSSL's two libraries, from
# Debian's source packages: libpq in the version of this machine's client
# library, OpenSSL in this machine's version (or, where the archive no longer
# serves that one, the newest it serves). Only what the client needs is built:
# no server, no programs, no documentation, no tests.
#
# The result goes to the user's cache folder, keyed by both versions and a
# hash of the options, and is reused once complete (the stamp file is written
# last). It holds bin/ (libpq.dll, libssl-3-x64.dll, libcrypto-3-x64.dll,
# stripped) and include/ (libpq's public headers). Prints the folder on its
# last line of output.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian-sources.sh

packages=(
  build-essential dpkg-dev perl bison flex
  g++-mingw-w64-x86-64-posix libpq5 libssl3
)

# The paths the DLLs read configuration from at run time. They name folders
# that only administrators may create on Windows: a host path baked in (or a
# folder any user may make, such as C:\etc) would let any user plant an
# openssl.cnf or a pg_service.conf that every program of the PC then reads.
ssl_dirs=(
  'OPENSSLDIR=C:/Program Files/Common Files/SSL'
  'ENGINESDIR=C:/Program Files/OpenSSL/lib/engines-3'
  'MODULESDIR=C:/Program Files/OpenSSL/lib/ossl-modules'
)
pq_sysconfdir='C:/Program Files/QX USB Programmer/etc'

# Everything that changes what is built is in these options: the cache's name
# carries their hash. OpenSSL without its tests, engines and legacy provider
# (libpq needs none of them); libpq without readline, ICU and zlib.
ssl_options=(mingw64 shared no-tests no-engine no-legacy --libdir=lib
             --cross-compile-prefix=x86_64-w64-mingw32-)
pq_options=(--host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix
            --without-readline --without-icu --without-zlib --with-ssl=openssl
            "--sysconfdir=$pq_sysconfdir")
options_hash=$(printf '%s\n' "${ssl_options[@]}" "${ssl_dirs[@]}" "${pq_options[@]}" | sha256sum | cut -c1-10)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/qx-usb-programmer

source_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true; }
upstream() { local v=${1#*:}; echo "${v%%-*}"; }

pq_version=$(source_version libpq5)
if [ -z "$pq_version" ]; then
  install_missing_packages
  pq_version=$(source_version libpq5)
fi
pq_source=$(dpkg-query -W -f='${source:Package}' libpq5)

# A complete build for this libpq and these options is reused, whichever
# OpenSSL it was made with.
reuse_complete() {
  local d reusable=
  for d in "$cache_root"/pq-"$(upstream "$pq_version")"-openssl-*-mingw64-"$options_hash"; do
    [ -f "$d/.complete" ] && reusable=$d
  done
  if [ -n "$reusable" ]; then
    echo "$reusable"
    exit 0
  fi
}
reuse_complete
install_missing_packages
lock_cache "$cache_root/pq-build.lock"
reuse_complete  # another run may have finished it meanwhile
work=$cache_root/pq-build-$options_hash
mkdir -p "$work"
if [ ! -f "$work/sources.done" ]; then
  add_source_entries
  ssl_version=$(fetch_source_package openssl "$(source_version libssl3)" "$work/openssl")
  pq_fetched=$(fetch_source_package "$pq_source" "$pq_version" "$work/postgresql")
  printf '%s\n%s\n' "$ssl_version" "$pq_fetched" >"$work/sources.done"
fi
ssl_version=$(sed -n 1p "$work/sources.done")
pq_fetched=$(sed -n 2p "$work/sources.done")
prefix=$cache_root/pq-$(upstream "$pq_fetched")-openssl-$(upstream "$ssl_version")-mingw64-$options_hash
jobs=${QX_PQ_JOBS:-$(nproc)}

echo "OpenSSL $ssl_version for Windows" >&2
ssl=$work/openssl-install
if [ ! -f "$ssl/.complete" ]; then
  # The DLLs and their import libraries only: OpenSSL's own targets would
  # compile every source twice, for the static libraries too.
  # An interrupted build resumes: configuring again would rebuild it all.
  (cd "$work/openssl" && { [ -f configdata.pm ] || ./Configure "${ssl_options[@]}" >&2; } &&
     make build_generated "${ssl_dirs[@]}" >&2 &&
     make -j "$jobs" libcrypto.dll.a libssl.dll.a "${ssl_dirs[@]}" >&2)
  rm -rf "$ssl"
  mkdir -p "$ssl/bin" "$ssl/lib" "$ssl/include"
  cp "$work"/openssl/lib{crypto,ssl}-3-x64.dll "$ssl/bin/"
  cp "$work"/openssl/lib{crypto,ssl}.dll.a "$ssl/lib/"
  cp -r "$work/openssl/include/openssl" "$ssl/include/"
  touch "$ssl/.complete"
fi

echo "libpq $pq_fetched for Windows" >&2
pq=$work/postgresql
if [ ! -f "$pq/src/interfaces/libpq/libpq.dll" ]; then
  (cd "$pq" && ./configure "${pq_options[@]}" --prefix=/qx-unused \
       CPPFLAGS="-I$ssl/include" LDFLAGS="-L$ssl/lib" >&2 &&
     make -j "$jobs" -C src/interfaces/libpq >&2)
fi

rm -rf "$prefix"
mkdir -p "$prefix/bin" "$prefix/include"
cp "$pq/src/interfaces/libpq/libpq.dll" "$ssl"/bin/libssl-3-x64.dll "$ssl"/bin/libcrypto-3-x64.dll "$prefix/bin/"
x86_64-w64-mingw32-strip --strip-unneeded "$prefix"/bin/*.dll
cp "$pq"/src/interfaces/libpq/libpq-fe.h "$pq"/src/interfaces/libpq/libpq-events.h \
   "$pq"/src/include/postgres_ext.h "$pq"/src/include/pg_config_ext.h "$prefix/include/"
cp "$pq/COPYRIGHT" "$prefix/COPYRIGHT.postgresql"
cp "$work/openssl/LICENSE.txt" "$prefix/LICENSE.openssl"

# The sources and build trees are hundreds of megabytes; the DLLs are what is
# reused.
printf '%s\n' "openssl $ssl_version" "$pq_source $pq_fetched" "${ssl_options[@]}" "${ssl_dirs[@]}" \
  "${pq_options[@]}" >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"
