#!/usr/bin/env bash
# Installs the Debian packages korvan needs for playing (play), for the Windows cross build
# (windows), for making the release packages (package), for fuzzing (fuzz), for the contact sheet
# (sheet), for the browser build (web-build), the browser build and its tests (web) or for building and testing everything (test).
set -euo pipefail

play_packages=(
  cmake g++ make pkg-config
  libsdl2-dev libsdl2-mixer-dev libstb-dev libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libx11-dev libxrandr-dev nlohmann-json3-dev
  libmp3lame-dev liblzf-dev libexpat1-dev zlib1g-dev
)
windows_packages=(
  cmake make g++-mingw-w64-x86-64 libstb-dev nlohmann-json3-dev libz-mingw-w64-dev
)
# The browser build alone: the packages carry the page for korvan-publish.
web_build_packages=(
  cmake make libstb-dev nlohmann-json3-dev emscripten nodejs npm
)
package_packages=(
  "${play_packages[@]}" "${windows_packages[@]}" "${web_build_packages[@]}"
  dpkg-dev zip
)
fuzz_packages=(
  "${play_packages[@]}"
  clang libclang-rt-14-dev llvm-14
)
sheet_packages=(
  "${play_packages[@]}"
  imagemagick
)
# The pages' tests run in the three browser engines: Chromium, Firefox ESR and WebKitGTK (its
# WebDriver, with MiniBrowser, under Xvfb).
web_packages=(
  "${web_build_packages[@]}"
  nodejs npm chromium firefox-esr webkit2gtk-driver xvfb python3 imagemagick
)
test_packages=(
  "${package_packages[@]}" "${fuzz_packages[@]}" "${web_packages[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps x11-utils x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy
  sox libsox-fmt-mp3 lame ffmpeg imagemagick procps
  wine wine64 gstreamer1.0-plugins-good pulseaudio pulseaudio-utils
  lintian desktop-file-utils unzip
  git mmdebstrap time
)

case "${1:-play}" in
  play) wanted=("${play_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  package) wanted=("${package_packages[@]}") ;;
  fuzz) wanted=("${fuzz_packages[@]}") ;;
  sheet) wanted=("${sheet_packages[@]}") ;;
  web-build) wanted=("${web_build_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 [play|windows|package|fuzz|sheet|web-build|web|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  # NodeSource's nodejs carries its own npm, which Debian's npm package would conflict with.
  [ "$package" = npm ] && command -v npm >/dev/null && continue
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
