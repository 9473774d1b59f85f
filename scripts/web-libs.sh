#!/usr/bin/env bash
# Builds expat and liblzf for WebAssembly (the making page's converter module), from the upstream
# tarballs of Debian's own source packages, pinned as for Windows (scripts/debian-sources.sh), into
# DIR/single and DIR/threads (static libraries, headers, CMake and pkg-config files): one for the
# module on one thread and one, with atomics, for the module on threads. Usage: scripts/web-libs.sh DIR
set -euo pipefail
dir="$(mkdir -p "${1:?usage: $0 DIR}" && cd "$1" && pwd)"
export NODE_PATH=/usr/share/nodejs

# build_expat TARBALL PREFIX CFLAGS
build_expat() {
  local source
  source="$(unpack expat "$1")/expat"
  CFLAGS="$3" emcmake cmake -S "$source" -B "$source/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$2" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_PKGCONFIG=ON >/dev/null
  cmake --build "$source/build" -j3 >/dev/null
  cmake --install "$source/build" >/dev/null
}

# liblzf is two C files, built into one library as Debian does, with Debian's C-linkage header
# around upstream's and a CMake package file of the name the native build finds.
build_liblzf() {
  local source prefix="$2"
  source="$(unpack liblzf "$1")"
  (
    cd "$source"
    for file in lzf_c lzf_d; do
      emcc -O2 $3 -c "$file.c" -o "$file.o"
    done
    emar rcs liblzf.a lzf_c.o lzf_d.o
  )
  install -d "$prefix/lib/cmake/liblzf" "$prefix/include/liblzf"
  install -m 644 "$source/liblzf.a" "$prefix/lib/"
  install -m 644 "$source/lzf.h" "$prefix/include/liblzf/lzf_upstream.h"
  printf '%s\n' '#ifdef __cplusplus' 'extern "C" {' '#endif' '#include "lzf_upstream.h"' \
    '#ifdef __cplusplus' '}' '#endif' >"$prefix/include/liblzf/lzf.h"
}

cd "$(dirname "$0")/.."
source_user=web-libs.sh
source scripts/debian-sources.sh
for variant in single threads; do
  flags="-O2"
  [ "$variant" = threads ] && flags="-O2 -pthread"
  for package in expat liblzf; do
    read -r version tarball sha256 <<<"$(pinned "$package")"
    stamp="$dir/$variant/built/$package"
    [ "$(cat "$stamp" 2>/dev/null)" = "$sha256" ] && continue
    echo "web-libs.sh: building $package $version for WebAssembly ($variant)" >&2
    fetch "$package" "$version" "$tarball" "$sha256"
    "build_$package" "$tarball" "$dir/$variant" "$flags"
    mkdir -p "$dir/$variant/built"
    echo "$sha256" >"$stamp"
  done
done
