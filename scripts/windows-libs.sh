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

# package, Debian source version, tarball, its SHA-256
libraries=(
  "expat 2.5.0-1+deb12u2 expat_2.5.0.orig.tar.gz ab00ee05c7067fd10a35c5d2a4922ebba746ddd50ff83b79c828da17bbdf1757"
  "liblzf 3.6-3 liblzf_3.6.orig.tar.gz 9c5de01f7b9ccae40c3f619d26a7abec9986c06c36d260c179cedd04b89fb46a"
  "lame 3.100-6 lame_3.100.orig.tar.gz ddfe36cab873794038ae2c1210557ad34857a4b6bdc515785d1da9e175b1da1e"
)

apt_dir="$dir/apt"
apt_options=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
  -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)" -q
)

# The deb-src entries for the suites the machine's own sources name (Debian 12's by default).
write_source_list() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local archive="http://deb.debian.org/debian" security="http://deb.debian.org/debian-security"
  {
    echo "deb-src $archive bookworm main"
    echo "deb-src $archive bookworm-updates main"
    echo "deb-src $security bookworm-security main"
  } >"$apt_dir/sources.list"
}

# fetch PACKAGE VERSION TARBALL SHA256: the checked tarball in DIR/tarballs.
fetch() {
  local package="$1" version="$2" tarball="$3" sha256="$4" have
  mkdir -p "$dir/tarballs"
  if [ ! -f "$dir/tarballs/$tarball" ]; then
    if [ ! -f "$apt_dir/updated" ]; then
      write_source_list
      apt-get "${apt_options[@]}" update >"$apt_dir/update.log" 2>&1 ||
        { cat "$apt_dir/update.log" >&2; echo "windows-libs.sh: apt-get update failed" >&2; exit 1; }
      touch "$apt_dir/updated"
    fi
    (cd "$dir/tarballs" && apt-get "${apt_options[@]}" source --download-only --tar-only \
      "$package=$version" >"$apt_dir/$package.log" 2>&1) || {
      cat "$apt_dir/$package.log" >&2
      echo "windows-libs.sh: cannot fetch $package $version's source from Debian; if the" \
        "archive has moved on, pin the new version and its tarball's SHA-256 here" >&2
      exit 1
    }
  fi
  have="$(sha256sum "$dir/tarballs/$tarball" | cut -d' ' -f1)"
  if [ "$have" != "$sha256" ]; then
    rm -f "$dir/tarballs/$tarball"
    echo "windows-libs.sh: $tarball has SHA-256 $have, not the pinned $sha256" >&2
    exit 1
  fi
}

# unpack PACKAGE TARBALL: a fresh source tree in DIR/src/PACKAGE; prints its path.
unpack() {
  rm -rf "$dir/src/$1"
  mkdir -p "$dir/src/$1"
  tar -xzf "$dir/tarballs/$2" -C "$dir/src/$1" --strip-components=1
  echo "$dir/src/$1"
}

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
for entry in "${libraries[@]}"; do
  read -r package version tarball sha256 <<<"$entry"
  stamp="$prefix/built/$package"
  [ "$(cat "$stamp" 2>/dev/null)" = "$sha256" ] && continue
  echo "windows-libs.sh: building $package $version for Windows" >&2
  fetch "$package" "$version" "$tarball" "$sha256"
  "build_$package" "$tarball"
  mkdir -p "$prefix/built"
  echo "$sha256" >"$stamp"
done
