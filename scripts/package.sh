#!/usr/bin/env bash
# Makes the release packages in dist/: korvan_VERSION_amd64.deb, with the show, its tools, the
# default content, the web page korvan-publish copies and a menu entry, and
# korvan-VERSION-win64.zip, with korvan.exe, its tools, the content and the web page.
# Builds in Release into build-package/, build-package-web/ and build-package-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
umask 022
started_at=$SECONDS
build=build-package
root="$build/debian/korvan"
mkdir -p dist

echo "== release build"
# Debian's build flags (hardening, a read-only relocation table), the optimization left to the
# Release build type.
buildflags() {
  DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP='-g -O2' \
    DEB_CXXFLAGS_MAINT_STRIP='-g -O2' dpkg-buildflags --get "$1"
}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(buildflags CPPFLAGS) $(buildflags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(buildflags CPPFLAGS) $(buildflags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(buildflags LDFLAGS)" >/dev/null
cmake --build "$build" -j2 --target korvan korvan-display-watchdog korvan-assets korvan-cloud korvan-capture \
  korvan-publish
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
changelog_version="$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)"
if [ "$changelog_version" != "$version" ]; then
  echo "package.sh: CMakeLists.txt gives version $version, packaging/debian/changelog starts" \
    "with $changelog_version: add a changelog entry for $version" >&2
  exit 1
fi

echo "== the web page (emscripten)"
KORVAN_NATIVE_BUILD="$build" scripts/build-web.sh "$build-web" >/dev/null
page_modules="$build-web-cmake"

echo "== korvan_${version}_amd64.deb"
rm -rf "$build/debian"
DESTDIR="$PWD/$root" cmake --install "$build" >/dev/null
scripts/copy-page.sh "$page_modules" "$root/usr/share/korvan/web"
programs=("$root"/usr/bin/korvan-* "$root"/usr/libexec/korvan/{korvan,korvan-display-watchdog})
strip --remove-section=.comment --remove-section=.note "${programs[@]}"
doc="$root/usr/share/doc/korvan"
install -d "$doc"
install -m 644 packaging/debian/copyright "$doc/copyright"
gzip -9n <packaging/debian/changelog >"$doc/changelog.gz"
gzip -9n "$root"/usr/share/man/man1/*.1
# dpkg-shlibdeps and dpkg-gencontrol work on a debian/ folder: the package's tree in
# debian/korvan beside its description.
cp packaging/debian/control packaging/debian/changelog "$build/debian/"
(
  cd "$build"
  install -d debian/korvan/DEBIAN
  dpkg-shlibdeps "${programs[@]#$build/}"
  dpkg-gencontrol -Pdebian/korvan
)
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 644 "$root/DEBIAN/"*
rm -f dist/korvan_*.deb
dpkg-deb --root-owner-group -Zxz --build "$root" dist/ >/dev/null

echo "== korvan-${version}-win64.zip"
scripts/build-windows.sh "$build-windows" -DCMAKE_BUILD_TYPE=Release
zip_root="$build/zip"
folder="$zip_root/korvan-$version"
rm -rf "$zip_root"
install -d "$folder"
for program in korvan korvan-cloud korvan-capture korvan-assets korvan-publish; do
  x86_64-w64-mingw32-strip -o "$folder/$program.exe" "$build-windows/$program.exe"
done
cp "$root"/usr/share/korvan/{tower.bin,tokyo.bin,logo.png,music.mp3} "$folder/"
scripts/copy-page.sh "$page_modules" "$folder/web"
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' packaging/README.txt >"$folder/README.txt"
rm -f dist/korvan-*-win64.zip
(cd "$zip_root" && zip -q -X -r -9 "$OLDPWD/dist/korvan-$version-win64.zip" "korvan-$version")

ls -l dist/
echo "packages made in $((SECONDS - started_at)) s"
