# scripts/debian-sources.sh: sourced by the scripts that build C libraries Debian has no build of
# for a target (windows-libs.sh, web-libs.sh): each library pinned to one Debian source version,
# and its tarball to one SHA-256, fetched by apt-get through a deb-src list of the caller's own
# (kept in $dir, so that the machine's apt setup is left as it was). The caller sets dir and
# source_user (its name, for the messages).

# package, Debian source version, tarball, its SHA-256
debian_sources=(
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
        { cat "$apt_dir/update.log" >&2; echo "$source_user: apt-get update failed" >&2; exit 1; }
      touch "$apt_dir/updated"
    fi
    (cd "$dir/tarballs" && apt-get "${apt_options[@]}" source --download-only --tar-only \
      "$package=$version" >"$apt_dir/$package.log" 2>&1) || {
      cat "$apt_dir/$package.log" >&2
      echo "$source_user: cannot fetch $package $version's source from Debian; if the" \
        "archive has moved on, pin the new version and its tarball's SHA-256 here" >&2
      exit 1
    }
  fi
  have="$(sha256sum "$dir/tarballs/$tarball" | cut -d' ' -f1)"
  if [ "$have" != "$sha256" ]; then
    rm -f "$dir/tarballs/$tarball"
    echo "$source_user: $tarball has SHA-256 $have, not the pinned $sha256" >&2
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


# pinned PACKAGE: "VERSION TARBALL SHA256" of the package's pin.
pinned() {
  local entry package rest
  for entry in "${debian_sources[@]}"; do
    read -r package rest <<<"$entry"
    [ "$package" = "$1" ] && { echo "$rest"; return 0; }
  done
  echo "$source_user: no pin for $1" >&2
  exit 1
}
