#!/usr/bin/env bash
# Builds the C libraries the tools need that Debian has no mingw-w64 build of (expat, liblzf,
# LAME) for 64-bit Windows, from the upstream tarballs of Debian's own source packages, into
# DIR/prefix (static libraries and headers). Usage: scripts/windows-libs.sh DIR
#
# Each library is pinned to one Debian source version, and its tarball to one SHA-256: a tarball
# that does not match stops the build. apt-get fetches the tarballs through a deb-src list of this
# script's own, kept in DIR, so that the machine's apt setup is left as it was. A library already
# built from its pinned tarball is kept.
set -euo pipefail
dir="$(mkdir -p "${1:?usage: $0 DIR}" && cd "$1" && pwd)"
host=x86_64-w64-mingw32
prefix="$dir/prefix"

build_expat() {
  local source
  source="$(unpack expat "$1")/expat"
  cmake -S "$source" -B "$source/build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DEXPAT_SHARED_LIBS=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=ON >/dev/null
  cmake --build "$source/build" -j"$(nproc)" >/dev/null
  cmake --install "$source/build" >/dev/null
}

# liblzf is two C files; Debian builds them into one library, and so does this. Its 64-bit Windows
# branch spells MSVC's 64-bit type, which mingw-w64 names __int64.
build_liblzf() {
  local source
  source="$(unpack liblzf "$1")"
  (
    cd "$source"
    for file in lzf_c lzf_d; do
      "$host-gcc-win32" -O2 -D_int64=__int64 -c "$file.c" -o "$file.o"
    done
    "$host-ar" rcs liblzf.a lzf_c.o lzf_d.o
  )
  install -d "$prefix/lib" "$prefix/include/liblzf"
  install -m 644 "$source/liblzf.a" "$prefix/lib/"
  # Debian's header declares the functions with C linkage for C++ callers; so does this one,
  # around upstream's.
  install -m 644 "$source/lzf.h" "$prefix/include/liblzf/lzf_upstream.h"
  printf '%s\n' '#ifdef __cplusplus' 'extern "C" {' '#endif' '#include "lzf_upstream.h"' \
    '#ifdef __cplusplus' '}' '#endif' >"$prefix/include/liblzf/lzf.h"
}

# LAME's own configure picks its optimization flags, as it does for Debian's build.
build_lame() {
  local source
  source="$(unpack lame "$1")"
  (
    cd "$source"
    CC="$host-gcc-win32" CFLAGS="-O2" ./configure --host="$host" --prefix="$prefix" \
      --disable-shared --enable-static --disable-frontend --disable-decoder --disable-gtktest \
      >configure.log 2>&1 || { cat configure.log >&2; exit 1; }
    make -j"$(nproc)" -C libmp3lame >make.log 2>&1 || { tail -30 make.log >&2; exit 1; }
    { make -C libmp3lame install && make -C include install; } >>make.log 2>&1 ||
      { tail -30 make.log >&2; exit 1; }
  )
}

cd "$(dirname "$0")/.."
source_user=windows-libs.sh
source scripts/debian-sources.sh
for package in expat liblzf lame; do
  read -r version tarball sha256 <<<"$(pinned "$package")"
  stamp="$prefix/built/$package"
  [ "$(cat "$stamp" 2>/dev/null)" = "$sha256" ] && continue
  echo "windows-libs.sh: building $package $version for Windows" >&2
  fetch "$package" "$version" "$tarball" "$sha256"
  "build_$package" "$tarball"
  mkdir -p "$prefix/built"
  echo "$sha256" >"$stamp"
done
