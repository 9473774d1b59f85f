#!/usr/bin/env bash
# tests/package_test.sh: the release packages in DIST, as made by scripts/package.sh: lintian on
# the .deb, which installs with apt-get, plays the default content from its menu entry and goes
# again without a trace; and the zip, whose korvan.exe plays the same content under Wine.
# Usage: tests/package_test.sh DIST WINE_PREFIX_TEMPLATE (made there when missing). Installs and
# removes the korvan package, so it runs as root or through sudo; X displays :150 to :159.
set -uo pipefail

dist="$(realpath "${1:?usage: $0 DIST WINE_PREFIX_TEMPLATE}")"
template="$(realpath -m "${2:?usage: $0 DIST WINE_PREFIX_TEMPLATE}")"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvan-package.XXXXXX")"
exe=""  # korvan.exe in the unpacked zip, once it is unpacked
started_at=$SECONDS
source "$(dirname "$0")/wine_lib.sh"

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt_get() {
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -y -q -o DPkg::Lock::Timeout=120 "$@"
}
installed() { dpkg-query -W -f='${Status}' korvan 2>/dev/null | grep -q "install ok installed"; }

deb_pid=""
prefix_folder=""
we_installed=""
cleanup() {
  [ -n "$deb_pid" ] && kill "$deb_pid" 2>/dev/null
  stop_wine
  stop_xvfbs
  rm -rf "$prefix_folder"
  if [ -n "$we_installed" ] && installed; then
    apt_get remove korvan >"$work/remove-on-exit.log" 2>&1 || echo "could not remove korvan again"
  fi
  remove_work_folder
}
trap cleanup EXIT
trap 'exit 130' INT TERM

debs=("$dist"/korvan_*_amd64.deb)
zips=("$dist"/korvan-*-win64.zip)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "not one korvan_*_amd64.deb in $dist"; exit 1; }
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { fail "not one korvan-*-win64.zip in $dist"; exit 1; }
deb="${debs[0]}"
zip="${zips[0]}"
version="$(dpkg-deb -f "$deb" Version)"
check "the zip's name carries the package's version $version" test "${zip##*/}" = "korvan-$version-win64.zip"

# ---- the .deb's contents, before it is installed

lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1
check "lintian finds no error or warning ($(grep -c '^[EW]:' "$work/lintian.log") of them)" \
  eval '! grep "^[EW]:" "$work/lintian.log"'
mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
content="$work/deb/usr/share/korvan"
for file in tokyo.bin tower.bin logo.png music.mp3; do
  check "the .deb holds /usr/share/korvan/$file" test -s "$content/$file"
done
check "the .deb holds the web page for korvan-publish in /usr/share/korvan/web" \
  test -s "$content/web/site_files.txt" -a -s "$content/web/index.html" -a -s "$content/web/korvan-threads.wasm"
for command in korvan korvan-assets korvan-cloud korvan-capture korvan-publish; do
  check "$command has a manual page" test -s "$work/deb/usr/share/man/man1/$command.1.gz"
done
check "the menu entry is valid" \
  desktop-file-validate "$work/deb/usr/share/applications/korvan.desktop"

# What the show should say it loaded: the city first, then the tower, then the logo's size.
logo_size="$(identify -format '%w x %h' "$content/logo.png")"
want_lines=("loaded $(stat -c %s "$content/tokyo.bin") bytes" "loaded $(stat -c %s "$content/tower.bin") bytes"
            "logo loaded $logo_size")

# ---- the .deb installed, played from its menu entry, and removed

start_xvfb display 150 159 || { fail "no free X display from :150 to :159"; exit 1; }

if installed; then
  echo "korvan was installed already; it is removed first"
  apt_get remove korvan >"$work/remove-before.log" 2>&1
fi
we_installed=1
if apt_get install "$deb" >"$work/install.log" 2>&1 && installed; then
  pass "apt-get installs ${deb##*/}"
else
  fail "apt-get install ${deb##*/}: $(tail -3 "$work/install.log")"
  exit 1
fi
dpkg -L korvan >"$work/files"

for command in korvan-assets korvan-cloud korvan-capture korvan-publish; do
  check "$command --version prints the package's version ($("$command" --version 2>&1))" \
    test "$("$command" --version 2>&1)" = "$command $version"
done

# The entry's command, run from a folder with no data files: the show must still find its own.
entry_command="$(sed -n 's/^Exec=//p' /usr/share/applications/korvan.desktop)"
mkdir -p "$work/elsewhere"
(
  cd "$work/elsewhere" || exit 1
  DISPLAY="$display" $entry_command >"$work/deb.out" 2>"$work/deb.err"
  echo $? >"$work/deb.rc"
) &
deb_pid=$!
if wait_for 30 has_window "$display"; then
  sleep 1
  escape_ends_run deb "$display"
else
  fail "deb: no korvan window within 30 s of '$entry_command'"
fi
got="$(grep -E '^(loaded [0-9]+ bytes|not loaded|logo loaded .*)$' "$work/deb.err")"
check "deb: debug lines: $(echo "$got" | tr '\n' '|')" test "$got" = "$(printf '%s\n' "${want_lines[@]}")"

if apt_get remove korvan >"$work/remove.log" 2>&1 && ! installed; then
  pass "apt-get removes korvan"
else
  fail "apt-get remove korvan: $(tail -3 "$work/remove.log")"
fi
# A folder may stay when another package still owns it; nothing else of the package may.
left=()
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  left+=("$path")
done <"$work/files"
check "nothing of it is left behind (${left[*]:-nothing})" test ${#left[@]} -eq 0

# ---- the zip, unpacked and played under Wine

folder="korvan-$version"
unzip -q "$zip" -d "$work/zip"
listing="$(cd "$work/zip" && find . -mindepth 1 -not -path "./$folder/web/*" | LC_ALL=C sort | tr '\n' ' ')"
check "the zip holds one folder $folder with the show, its tools, the four files, the web page and README.txt ($listing)" \
  test "$listing" = "./$folder ./$folder/README.txt ./$folder/korvan-assets.exe ./$folder/korvan-capture.exe ./$folder/korvan-cloud.exe ./$folder/korvan-publish.exe ./$folder/korvan.exe ./$folder/logo.png ./$folder/music.mp3 ./$folder/tokyo.bin ./$folder/tower.bin ./$folder/web "
check "the zip's web page is the .deb's" diff -r "$work/zip/$folder/web" "$content/web"
for file in tokyo.bin tower.bin logo.png music.mp3; do
  check "the zip's $file is the .deb's" cmp -s "$work/zip/$folder/$file" "$content/$file"
done
check "README.txt has Windows line ends" \
  eval 'test -s "$work/zip/$folder/README.txt" && ! grep -qv $'"'"'\r$'"'"' "$work/zip/$folder/README.txt"'

exe="$work/zip/$folder/korvan.exe"
mkdir -p "$(dirname "$template")"
make_prefix_template "$template" "$display"
# Beside the template, so that the copy can hard-link to it.
prefix_folder="$(mktemp -d "$(dirname "$template")/wine-run.XXXXXX")"
# Now and then Wine starts a fresh prefix without ever mapping the program's window (the show
# then plays its 58 s unseen and ends with 0); one more run, in a prefix of its own, tells that
# apart from a show that really makes no window.
for try in 1 2; do
  copy_prefix "$template" "$prefix_folder/zip-$try" || { fail "could not copy the Wine prefix"; exit 1; }
  rm -f "$work/zip.rc"
  start_show zip "$prefix_folder/zip-$try" "$display" "$work/zip/$folder" "unix:$work/no-sound-server"
  if wait_for 60 has_window "$display"; then
    sleep 1
    escape_ends_run zip "$display"
    break
  fi
  if [ "$try" = 2 ]; then
    fail "zip: no korvan window within 60 s, twice"
  else
    echo "zip: no korvan window within 60 s; once more in a fresh prefix"
    wait_for 30 test -f "$work/zip.rc"
    stop_wine
  fi
done
expect_debug_lines zip "${want_lines[0]}\\n" "${want_lines[1]}\\n" "${want_lines[2]}\\n"
# The zip's converter, run from its folder, finds the city it came with valid.
(cd "$work/zip/$folder" && DISPLAY="$display" WINEPREFIX="$prefix_folder/zip-$try" \
   wine korvan-cloud.exe info tokyo.bin >"$work/zip-info.out" 2>/dev/null)
check "the zip's korvan-cloud.exe says its tokyo.bin is valid" grep -q '^valid: *yes' "$work/zip-info.out"
stop_wine

failed=$(failed_count)
echo "package tests took $((SECONDS - started_at)) s"
echo "packages: $(grep -c '^ok' "$results") passed, $failed failed"
[ "$failed" -eq 0 ]
