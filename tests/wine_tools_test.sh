#!/usr/bin/env bash
# tests/wine_tools_test.sh: korvan-cloud.exe, korvan-assets.exe, korvan-capture.exe and
# korvan-publish.exe under Wine against the Linux build of the same tools: the same cloud files
# byte for byte from LAZ, E57, LAS, PLY and PCD scans (the tests' data, the shared scans beside the
# checkout when they are there, and small files made here), the same info, the same exit code and
# message for bad input, the same default content, the same still and the same web site; names
# with spaces and non-ASCII letters.
# Usage: tests/wine_tools_test.sh WINDOWS_BUILD LINUX_BUILD (the Linux build holding the web page
# in web/, as scripts/build-web.sh leaves it there)
set -uo pipefail

windows="$(realpath "${1:?usage: $0 WINDOWS_BUILD LINUX_BUILD}")"
linux="$(realpath "${2:?usage: $0 WINDOWS_BUILD LINUX_BUILD}")"
here="$(cd "$(dirname "$0")" && pwd)"
shared_scans="${KORVAN_SHARED_SCANS:-$here/../../shared/scans}"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvan-wine-tools.XXXXXX")"
started_at=$SECONDS
exe="$windows/korvan.exe"
source "$here/wine_lib.sh"

prefix_folder=""
cleanup() {
  stop_wine
  rm -rf "$prefix_folder"
  remove_work_folder
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- each exe uses the system's DLLs only

system_dlls=" gdi32.dll glu32.dll kernel32.dll msvcrt.dll opengl32.dll shell32.dll user32.dll "
for tool in korvan-cloud korvan-assets korvan-capture korvan-publish; do
  imports="$(x86_64-w64-mingw32-objdump -p "$windows/$tool.exe" | sed -n 's/^\s*DLL Name: //p' |
    tr 'A-Z' 'a-z')"
  foreign=""
  for dll in $imports; do
    [[ "$system_dlls" == *" $dll "* ]] || foreign="$foreign $dll"
  done
  check "$tool.exe imports only system DLLs ($(echo $imports))" test -n "$imports" -a -z "$foreign"
done

# ---- a Wine prefix of our own, its server kept running between the many short runs

# A template of its own, made with no display: the show's tests keep theirs, made on an X screen.
template="$windows/wine-prefix-tools"
make_prefix_template "$template" ""
prefix_folder="$(mktemp -d "$windows/wine-run.XXXXXX")"
copy_prefix "$template" "$prefix_folder/tools" || { fail "could not copy the Wine prefix"; exit 1; }
export WINEPREFIX="$prefix_folder/tools"
export WINEDEBUG=-all
unset DISPLAY
wineserver -p >/dev/null 2>&1

# both NAME TOOL ARGS...: runs the tool as the Linux build from the folder $work/linux and as the
# exe under Wine from $work/windows (line ends made plain), its output in NAME.out, NAME.err and
# NAME.rc there. The two folders hold the same inputs under the same names, so that every path a
# tool is given and prints is the same relative one, and each keeps what its tool wrote.
mkdir -p "$work/linux" "$work/windows"
both() {  # the two side by side, one core each
  local name="$1" tool="$2" linux_run; shift 2
  (cd "$work/linux" && "$linux/$tool" "$@" >"$name.out" 2>"$name.err"; echo $? >"$name.rc") &
  linux_run=$!
  (cd "$work/windows" && wine "$windows/$tool.exe" "$@" >"$name.raw" 2>"$name.rawerr"
   echo $? >"$name.rc"
   tr -d '\r' <"$name.raw" >"$name.out"
   tr -d '\r' <"$name.rawerr" >"$name.err")
  wait "$linux_run"
}
same_run() {  # same_run NAME: the same exit code, output and messages
  local file
  for file in "$1.rc" "$1.out" "$1.err"; do
    cmp -s "$work/linux/$file" "$work/windows/$file" || return 1
  done
}
same_file() { cmp -s "$work/linux/$1" "$work/windows/$1"; }
show_difference() {  # show_difference NAME: what differs, for the log
  local file
  for file in "$1.rc" "$1.out" "$1.err"; do
    diff "$work/linux/$file" "$work/windows/$file" | head -6
  done
}
# check_same DESCRIPTION NAME FILE...: the run NAME and the files it wrote are the same on both.
# check_files: the same, but for the output, which tells times.
check_same() {
  local what="$1" name="$2" file; shift 2
  for file in "$@"; do
    same_file "$file" || { fail "$what ($file differs)"; show_difference "$name"; return; }
  done
  if same_run "$name"; then pass "$what"; else fail "$what"; show_difference "$name"; fi
}
check_files() {
  local what="$1" name="$2"
  sed 's/, [0-9.]* s$//' "$work/linux/$name.out" >"$work/linux/$name.untimed"
  sed 's/, [0-9.]* s$//' "$work/windows/$name.out" >"$work/windows/$name.untimed"
  same_file "$name.untimed" || { fail "$what (the output differs)"; show_difference "$name"; return; }
  cp "$work/linux/$name.untimed" "$work/linux/$name.out"
  cp "$work/windows/$name.untimed" "$work/windows/$name.out"
  check_same "$@"
}

# ---- the scans: from the tests' data and the shared scans, and small ones made here

scans="$work/scans"
mkdir -p "$scans"
ln -s ../scans "$work/linux/scans"
ln -s ../scans "$work/windows/scans"
cp "$here"/data/*.laz "$here"/data/*.e57 "$scans/"
if [ -d "$shared_scans" ]; then
  cp -n "$shared_scans"/*.laz "$shared_scans"/*.e57 "$scans/"
else
  echo "note: no shared scans in $shared_scans; the tests' data only"
fi
# LAS 1.2, point format 2 (colour), georeferenced; classes ground, building, vegetation and noise.
perl -e '
  my $n = 3000; my @p;
  for my $i (0 .. $n - 1) {
    my ($x, $y, $z) = (390000 + ($i % 60) * 0.45, 5820000 + int($i / 60) * 0.4, 30 + ($i % 7) * 1.3);
    my $class = (2, 6, 6, 3, 7)[$i % 5];
    push @p, pack("l< l< l< v C C c C v v v v", ($x - 390000) / 0.001, ($y - 5820000) / 0.001,
                  $z / 0.001, ($i * 37) % 4000, 0x11, $class, 0, 0, 1,
                  ($i * 97) % 65536, ($i * 53) % 65536, ($i * 11) % 65536);
  }
  print pack("a4 v v a16 C C a32 a32 v v v V V C v V V5 d3 d3 d6", "LASF", 0, 0, "", 1, 2,
             "korvan test", "korvan test", 1, 2024, 227, 227, 0, 2, 26, $n, $n, 0, 0, 0, 0,
             0.001, 0.001, 0.001, 390000, 5820000, 0,
             390000 + 59 * 0.45, 390000, 5820000 + 49 * 0.4, 5820000, 30 + 6 * 1.3, 30), @p;
' >"$scans/tile.las"
# PLY: ascii with colour, and binary little-endian doubles without.
perl -e '
  my $n = 500;
  print "ply\nformat ascii 1.0\ncomment korvan test\nelement vertex $n\n",
        map("property float $_\n", qw(x y z)), map("property uchar $_\n", qw(red green blue)),
        "element face 0\nproperty list uchar int vertex_indices\nend_header\n";
  for my $i (0 .. $n - 1) {
    printf "%.4f %.4f %.4f %d %d %d\n", sin($i) * 3, $i * 0.01, cos($i * 0.7) * 2,
           $i % 256, ($i * 3) % 256, ($i * 7) % 256;
  }' >"$scans/ascii.ply"
perl -e '
  my $n = 700;
  print "ply\nformat binary_little_endian 1.0\nelement vertex $n\n",
        map("property double $_\n", qw(x y z)), "end_header\n";
  print pack("d< d< d<", $_ * 0.013, sin($_ * 0.1), $_ % 17) for 0 .. $n - 1;' >"$scans/binary.ply"
# PCD: ascii with a packed rgb, and binary_compressed (LZF literal runs) with separate r, g, b.
perl -e '
  my $n = 400;
  print "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n",
        "WIDTH $n\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS $n\nDATA ascii\n";
  printf "%.3f %.3f %.3f %u\n", $_ * 0.05, ($_ % 20) * 0.1, -$_ * 0.02,
         (($_ * 5) % 256) << 16 | (($_ * 9) % 256) << 8 | ($_ % 256) for 0 .. $n - 1;' >"$scans/ascii.pcd"
perl -e '
  my $n = 300;
  my $data = join("", map(pack("f<", $_ * 0.1), 0 .. $n - 1), map(pack("f<", sin($_)), 0 .. $n - 1),
                  map(pack("f<", $_ % 9), 0 .. $n - 1), map(pack("C", $_ % 256), 0 .. $n - 1),
                  map(pack("C", 255 - $_ % 256), 0 .. $n - 1), map(pack("C", 128), 0 .. $n - 1));
  my $lzf = "";
  for (my $at = 0; $at < length $data; $at += 32) {
    my $run = substr($data, $at, 32);
    $lzf .= chr(length($run) - 1) . $run;
  }
  print "VERSION 0.7\nFIELDS x y z r g b\nSIZE 4 4 4 1 1 1\nTYPE F F F U U U\nCOUNT 1 1 1 1 1 1\n",
        "WIDTH $n\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS $n\nDATA binary_compressed\n",
        pack("V V", length $lzf, length $data), $lzf;' >"$scans/compressed.pcd"

# ---- convert and info: the same cloud files, reports and descriptions

all_scans=("$scans"/*)
differing=()
for scan in "${all_scans[@]}"; do
  name="${scan##*/}"
  both "convert-$name" korvan-cloud convert --quiet --z-up --centre --fit 20 "scans/$name" "$name.bin"
  if ! same_run "convert-$name" || ! same_file "$name.bin" ||
    [ "$(cat "$work/linux/convert-$name.rc")" != 0 ]; then
    differing+=("$name")
    show_difference "convert-$name"
  fi
done
check "convert gives the same .bin and report from each of ${#all_scans[@]} scans (${differing[*]:-none differs})" \
  test ${#differing[@]} -eq 0

# The spacing's table, the even search, the colour modes and the turn on a city tile and a LAZ.
options=("--spacing 0.9 --colour height --turn 30" "--even --max-points 900 --colour intensity"
         "--classes ground,building --colour class --offset 1,2,3")
for i in "${!options[@]}"; do
  # shellcheck disable=SC2086
  both "options-$i" korvan-cloud convert --quiet --z-up --centre ${options[$i]} scans/tile.las \
    scans/split-1.laz "options-$i.bin"
  check_same "convert ${options[$i]} on LAS and LAZ together: the same .bin and report" \
    "options-$i" "options-$i.bin"
done

both info korvan-cloud info "${all_scans[@]#$work/}"
check_same "info on all ${#all_scans[@]} scans prints the same, exit code $(cat "$work/linux/info.rc")" info

# ---- bad input: the same exit code and message, and the output left as it was

head -c 200000 "$here/data/split-1.laz" >"$scans/truncated.laz"
head -c 3000 "$here/data/A_B.e57" >"$scans/cut.e57"
printf 'not a scan\0\1\2\3\4\5\6\7' >"$scans/junk.dat"
for bad in truncated.laz cut.e57 junk.dat missing.las; do
  echo "kept" >"$work/linux/kept.bin"
  echo "kept" >"$work/windows/kept.bin"
  both "bad-$bad" korvan-cloud convert --quiet "scans/$bad" kept.bin
  check_same "$bad: exit code $(cat "$work/linux/bad-$bad.rc") and the message '$(head -c 100 "$work/linux/bad-$bad.err")' on both" \
    "bad-$bad" kept.bin
  check "$bad: a failure, the output left as it was" \
    eval '[ "$(cat "$work/windows/kept.bin")" = kept ] && [ "$(cat "$work/linux/bad-$bad.rc")" != 0 ]'
done
both bad-info korvan-cloud info scans/truncated.laz scans/junk.dat scans/missing.las
check_same "info on bad files: the same exit code ($(cat "$work/linux/bad-info.rc")) and messages" bad-info

# ---- korvan-assets: the same four files

both assets korvan-assets content
check_files "korvan-assets: tower.bin, tokyo.bin and logo.png are the same" assets \
  content/tower.bin content/tokyo.bin content/logo.png
# LAME's psychoacoustics run through each system's own maths library, which may round one value
# of the whole track differently: the same size, and a difference of a few bytes at most (one
# audio byte, with the two checksums of the LAME tag that cover it).
music_bytes="$(cmp -l "$work/linux/content/music.mp3" "$work/windows/content/music.mp3" 2>/dev/null | wc -l)"
check "korvan-assets: music.mp3 has the same size, $music_bytes bytes differ" \
  eval '[ "$(stat -c %s "$work/linux/content/music.mp3")" = "$(stat -c %s "$work/windows/content/music.mp3")" ] &&
        [ "$music_bytes" -le 8 ]'

# ---- korvan-capture: the same stills as the Linux CPU renderer, and where it looks for ffmpeg

# The same content on both sides, whatever bytes the music has.
cp "$work/linux/content/music.mp3" "$work/windows/content/music.mp3"
for at in 5 25 45; do
  (cd "$work/linux/content" && "$linux/korvan-capture" --renderer cpu --at "$at" --out "still-$at.png" 2>/dev/null)
  (cd "$work/windows/content" && wine "$windows/korvan-capture.exe" --at "$at" --out "still-$at.png" 2>/dev/null)
  check "korvan-capture --at $at: the same still" same_file "content/still-$at.png"
done
# A keyed show over a further cloud (show.json): the same stills, the same plan of its flights; a
# bad show file: the same message on standard error (where the Linux tool also sends its debug
# lines), and the default show.
cat >"$work/keyed-show.json" <<'SHOW'
{"korvan-show": 1, "length": 9, "scenes": [
 {"from": 0, "to": 6, "cloud": "harbour.bin", "opacity": [[0, 0.2], [3, 0.8]], "background": 0.1,
  "camera": {"keys": [{"at": 0.5, "eye": [0, -1.5, -9], "look": [0, 0, 0]},
                      {"at": 3, "eye": [6, -2, -5], "look": [1, 0, 0], "up": [0, -1, 0.3]},
                      {"at": 5.5, "eye": [8, -0.6, 2], "look": [0, 0.5, 0]}]}},
 {"from": 6, "to": 9, "cloud": "tower", "camera": "tower-orbit", "logo": true}]}
SHOW
for side in linux windows; do
  mkdir -p "$work/$side/keyed"
  cp "$work/linux/content/"{tower.bin,tokyo.bin,logo.png,music.mp3} "$work/$side/keyed/"
  cp "$work/linux/content/tokyo.bin" "$work/$side/keyed/harbour.bin"
  cp "$work/keyed-show.json" "$work/$side/keyed/show.json"
done
for at in 0.5 2.2 4.75 7.5; do
  (cd "$work/linux/keyed" && "$linux/korvan-capture" --renderer cpu --at "$at" --out "still-$at.png" 2>/dev/null)
  (cd "$work/windows/keyed" && wine "$windows/korvan-capture.exe" --at "$at" --out "still-$at.png" 2>/dev/null)
  check "korvan-capture --at $at of a keyed show: the same still" same_file "keyed/still-$at.png"
done
both keyed-plan korvan-cloud plan keyed keyed/plan.png
check "korvan-cloud plan of a keyed show: the same lines and picture" \
  eval 'same_run keyed-plan && same_file keyed/plan.png && grep -q "keys over harbour.bin" "$work/linux/keyed-plan.out"'
for side in linux windows; do
  printf '{"korvan-show": 1, "length": 9, "scenes": [{"from": 0, "to": 9, "cloud": "..\\\\x.bin", "camera": "city-flight"}]}' \
    >"$work/$side/keyed/show.json"
done
(cd "$work/linux/keyed" && "$linux/korvan-capture" --at 30 --out bad.png 2>bad.err)
(cd "$work/windows/keyed" && wine "$windows/korvan-capture.exe" --at 30 --out bad.png 2>bad.raw; tr -d '\r' <bad.raw >bad.err)
check "korvan-capture with a bad show file: the same message ($(grep show.json "$work/linux/keyed/bad.err")), the default show" \
  eval '[ "$(grep show.json "$work/linux/keyed/bad.err")" = "$(grep show.json "$work/windows/keyed/bad.err")" ] &&
        grep -q "names a folder" "$work/windows/keyed/bad.err" && same_file keyed/bad.png'

(cd "$work/windows/content" && wine "$windows/korvan-capture.exe" --to 1 --out video.mp4 \
   >/dev/null 2>"$work/windows/no-ffmpeg.err"; echo $? >"$work/windows/no-ffmpeg.rc")
check "korvan-capture.exe with no ffmpeg.exe: exit code 1, saying where it looked ($(tr -d '\r' <"$work/windows/no-ffmpeg.err" | head -c 160))" \
  eval '[ "$(cat "$work/windows/no-ffmpeg.rc")" = 1 ] && grep -q "ffmpeg was not found beside this program (in .*) or on PATH" "$work/windows/no-ffmpeg.err" &&
        [ ! -e "$work/windows/content/video.mp4" ]'

# With a stand-in ffmpeg.exe beside korvan-capture.exe: every argument reaches it whole through
# the command line (a Windows path with spaces, a backslash and non-ASCII letters), and so do the
# frames.
beside="$work/windows/beside"
mkdir -p "$beside"
cp "$windows/korvan-capture.exe" "$beside/"
cp "$windows/ffmpeg-standin.exe" "$beside/ffmpeg.exe"
video='sub dir\clip ü.mp4'
mkdir -p "$work/windows/content/sub dir"
(cd "$work/windows/content" && wine "$beside/korvan-capture.exe" --fps 10 --from 5 --to 5.3 \
   --out "$video" >/dev/null 2>"$work/windows/standin.err"; echo $? >"$work/windows/standin.rc")
tr -d '\r' <"$work/windows/content/ffmpeg-standin.txt" >"$work/windows/standin.txt" 2>/dev/null
check "korvan-capture.exe runs ffmpeg.exe beside it: exit code $(cat "$work/windows/standin.rc"), the output name whole ($(grep '^file:sub' "$work/windows/standin.txt")), 3 frames of 1280x720 RGB" \
  eval '[ "$(cat "$work/windows/standin.rc")" = 0 ] &&
        grep -qxF "file:$video" "$work/windows/standin.txt" &&
        grep -qx "stdin $((3 * 1280 * 720 * 3))" "$work/windows/standin.txt"'

# ---- korvan-publish: the same site, each finding the page in web/ beside itself

# site_files SIDE SITE: the site's files, one a line, for the listing's comparison.
site_files() { (cd "$work/$1/$2" 2>/dev/null && find . -type f | LC_ALL=C sort); }
# check_site WHAT NAME SITE [SKIPPED]: the same exit code (0) and the same files in the two sites,
# byte for byte but for SKIPPED.
check_site() {
  local what="$1" name="$2" site="$3" skipped="${4:-}" file differing=""
  for file in $(site_files linux "$site"); do
    [ "$file" = "./$skipped" ] && continue
    same_file "$site/$file" || differing="$differing $file"
  done
  check "$what: exit codes $(cat "$work/linux/$name.rc") and $(cat "$work/windows/$name.rc"), the same files (${differing:-all the same})" \
    eval '[ "$(cat "$work/linux/$name.rc")" = 0 ] && [ "$(cat "$work/windows/$name.rc")" = 0 ] &&
          [ "$(site_files linux "$site")" = "$(site_files windows "$site")" ] && [ -z "$differing" ] &&
          [ -s "$work/linux/$site/index.html" ] && [ -s "$work/linux/$site/poster.jpg" ]'
}
if [ -f "$linux/web/site_files.txt" ]; then
  rm -rf "$windows/web"
  cp -r "$linux/web" "$windows/web"
  both publish korvan-publish content site
  check_site "korvan-publish of a folder with its own files" publish site
  mkdir -p "$work/linux/empty" "$work/windows/empty"
  both publish-empty korvan-publish empty "site ü"
  check_site "korvan-publish of an empty folder, to a non-ASCII name" publish-empty "site ü" music.mp3
  both publish-again korvan-publish content site
  check "korvan-publish into a site already there: exit code 1 on both, the same message" \
    eval '[ "$(cat "$work/linux/publish-again.rc")" = 1 ] && same_run publish-again'
  for side in linux windows; do cp "$work/keyed-show.json" "$work/$side/keyed/show.json"; done
  both publish-keyed korvan-publish keyed site-keyed
  check_site "korvan-publish of a keyed show with a further cloud" publish-keyed site-keyed
  check "korvan-publish of a keyed show: show.json and harbour.bin.gz in the site" \
    eval 'cmp -s "$work/keyed-show.json" "$work/linux/site-keyed/show.json" &&
          [ -s "$work/linux/site-keyed/harbour.bin.gz" ] && [ ! -e "$work/linux/site-keyed/harbour.bin" ]'
else
  fail "korvan-publish: no web page in $linux/web (scripts/build-web.sh puts it there)"
fi

# ---- names with a space and with non-ASCII letters

odd="dir with space/städte ünd ß"
for side in linux windows; do
  mkdir -p "$work/$side/$odd"
  cp "$here/data/split-1.laz" "$work/$side/$odd/kachel ä.laz"
  cp "$here/data/A_B.e57" "$work/$side/$odd/scan é.e57"
done
both odd-convert korvan-cloud convert --quiet --z-up --centre "$odd/kachel ä.laz" "$odd/scan é.e57" "$odd/ausgabe ö.bin"
check_same "convert from and to names with spaces and non-ASCII letters: the same .bin and report" \
  odd-convert "$odd/ausgabe ö.bin"
both odd-info korvan-cloud info "$odd/kachel ä.laz" "$odd/ausgabe ö.bin"
check_same "info on those names prints the same" odd-info
both odd-assets korvan-assets "$odd/inhalt ü"
check_files "korvan-assets into such a folder: the same clouds and logo" odd-assets \
  "$odd/inhalt ü/tower.bin" "$odd/inhalt ü/tokyo.bin" "$odd/inhalt ü/logo.png"
(cd "$work/windows/$odd/inhalt ü" && wine "$windows/korvan-capture.exe" --at 25 --out "../bild ü.png" 2>/dev/null)
check "korvan-capture.exe writes a still to such a name, the same as the Linux one" \
  cmp -s "$work/linux/content/still-25.png" "$work/windows/$odd/bild ü.png"

stop_wine
failed=$(failed_count)
echo "wine tools tests took $((SECONDS - started_at)) s"
echo "wine tools: $(grep -c '^ok' "$results") passed, $failed failed"
[ "$failed" -eq 0 ]
