#!/usr/bin/env bash
# tests/fresh_machine_test.sh: the README's first commands on a fresh Debian 12 machine. Makes a
# minimal bookworm root file system (git, sudo and ca-certificates added) once, then runs each
# check in a fresh copy of it, as a new user with passwordless sudo, in a clone of this
# repository's HEAD: play (scripts/play.sh with no display: it installs, builds, makes the default
# content and plays the show, which must run its 58 s, exit 0 and report both clouds and the logo
# loaded) and package (scripts/package.sh: both packages made in dist/).
# Usage (as root): tests/fresh_machine_test.sh [play] [package] [others]   (play and package when
# none is named; others: the README's other commands, see check_others)
# The checks run side by side (on 2 cores that is faster: one downloads or plays while the other
# builds); KORVAN_FRESH_ONE_BY_ONE=1 runs them one after the other.
# Every mount is made in a mount namespace of the check's own, and every root and process goes
# when the script ends, however it ends. The logs stay in build-fresh/.
set -euo pipefail
set -m  # each check in a process group of its own, so that it can be ended whole

repo="$(cd "$(dirname "$0")/.." && pwd)"
head="$(git -c safe.directory='*' -C "$repo" rev-parse HEAD)"
checks=("$@")
[ ${#checks[@]} -gt 0 ] || checks=(play package)
one_by_one="${KORVAN_FRESH_ONE_BY_ONE:-0}"
limit=2400  # seconds one check may take before it is ended as failed
logs="$repo/build-fresh"

if [ "$(id -u)" -ne 0 ]; then
  echo "$0: runs as root: it makes root file systems and mounts in them" >&2
  exit 1
fi
work="$(mktemp -d "${TMPDIR:-/var/tmp}/korvan-fresh.XXXXXX")"
rm -rf "$logs"
mkdir -p "$logs"
started_at=$SECONDS
jobs_running=()

# Ends the process group of a background step: TERM, then KILL after 20 s, and returns once none of
# its processes is left (for 40 s at most), so that none still writes into the roots.
end_group() {
  local group="$1" tries=0
  kill -TERM -- "-$group" 2>/dev/null || return 0
  wait "$group" 2>/dev/null
  while kill -0 -- "-$group" 2>/dev/null && [ "$tries" -lt 200 ]; do
    tries=$((tries + 1))
    [ "$tries" -ne 100 ] || kill -KILL -- "-$group" 2>/dev/null
    sleep 0.2
  done
}

clean_up() {
  trap - EXIT INT TERM HUP
  set +e
  local pid
  for pid in "${jobs_running[@]}"; do end_group "$pid"; done
  # The checks mount only in their own namespaces; should a mount have reached this one, it goes
  # before the files, so that nothing is removed through it.
  findmnt -rn -o TARGET | { grep "^$work/" || true; } | sort -r | xargs -r -n1 umount -l
  if findmnt -rn -o TARGET | grep -q "^$work/"; then
    echo "fresh machine: mounts left under $work, not removed" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# mmdebstrap with apt set up as on this machine: its Debian sources, its proxies and release file
# checks and, in the copies, its name servers and hosts. Its mounts and processes end with it.
make_root() {
  local options=(--variant=minbase --include=git,sudo,ca-certificates) sources=() file setting variable
  while IFS= read -r setting; do
    options+=(--aptopt="$setting")
  done < <(apt-config dump | grep -E '^Acquire::((http|https|ftp)::Proxy|Check-Valid-Until|Check-Date)' || true)
  for variable in http_proxy https_proxy; do
    if [ -n "${!variable:-}" ]; then
      options+=(--aptopt="Acquire::${variable%_proxy}::Proxy \"${!variable}\"")
    fi
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -f "$file" ] && grep -qE '^[[:space:]]*(deb|URIs:)[[:space:]].*/debian' "$file"; then
      sources+=("$file")
    fi
  done
  TMPDIR="$work" unshare --mount --propagation private --pid --fork --kill-child \
    mmdebstrap --quiet "${options[@]}" bookworm "$work/root.tar" "${sources[@]}"
}

# A fresh copy of the root with the user "player", who may use sudo without a password, and this
# repository's HEAD cloned into the user's home.
unpack_root() {
  local root="$1"
  mkdir -p "$root"
  tar -C "$root" -xf "$work/root.tar"
  cp -L /etc/resolv.conf /etc/hosts "$root/etc/"
  # This machine's own certificate authorities and npm's settings, as its name servers: npm
  # reaches its registry from the copy as it does from here (through a proxy that signs with one
  # of them, where there is one).
  local authority
  for authority in /usr/local/share/ca-certificates/*.crt; do
    [ -f "$authority" ] || continue
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp -L "$authority" "$root/usr/local/share/ca-certificates/"
  done
  if [ -d "$root/usr/local/share/ca-certificates" ]; then
    chroot "$root" update-ca-certificates >/dev/null 2>&1 || echo "fresh machine: update-ca-certificates failed" >&2
  fi
  [ ! -f /etc/npmrc ] || cp -L /etc/npmrc "$root/etc/npmrc"
  chroot "$root" useradd --create-home --shell /bin/bash player
  echo 'player ALL=(ALL:ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/player"
  chmod 440 "$root/etc/sudoers.d/player"
  git -c safe.directory='*' clone -q --no-hardlinks "$repo" "$root/home/player/korvan"
  git -C "$root/home/player/korvan" checkout -q --detach "$head"
  chroot "$root" chown -R player:player /home/player/korvan
}

# Runs COMMAND in the clone from the user's login shell (so with the environment a new login gets:
# no display, no sound server), in mount and process namespaces of its own, so that its mounts and
# every process it starts end with it.
run_as_player() {
  local root="$1" command="$2"
  timeout --foreground "$limit" \
    unshare --mount --propagation private --pid --fork --kill-child \
    /bin/sh -c 'mount -t proc proc "$1/proc" && mount -t sysfs sysfs "$1/sys" &&
                mount --rbind /dev "$1/dev" && mount -t tmpfs tmpfs "$1/dev/shm" &&
                chroot "$1" runuser --login player --command "$2"' \
    sh "$root" "cd korvan && $command" </dev/null
}

# Standard error, each line after the time it arrived (seconds since the epoch).
stamp_lines() {
  local line
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done
}

failed() {
  local name="$1"
  shift
  echo "FAIL: fresh machine $name: $*" >&2
  echo "-- last lines of $logs/$name.out:" >&2
  tail -n 20 "$logs/$name.out" >&2
  echo "-- last lines of $logs/$name.err:" >&2
  tail -n 20 "$logs/$name.err" >&2
  return 1
}

check_play() {
  local root="$work/play" status=0 ended_at data lines expected logo_at
  unpack_root "$root"
  run_as_player "$root" ./scripts/play.sh 2>&1 >"$logs/play.out" | stamp_lines >"$logs/play.err" ||
    status=$?
  ended_at=$EPOCHREALTIME
  [ "$status" -eq 0 ] || failed play "scripts/play.sh exited with $status" || return 1
  data="$root/home/player/korvan/data"
  # The show's report: the city's and the tower's bytes, then the logo's size.
  expected="loaded $(stat -c %s "$data/tokyo.bin") bytes
loaded $(stat -c %s "$data/tower.bin") bytes
logo loaded $(od -An -tu4 --endian=big -j16 -N4 "$data/logo.png" | tr -d ' ') x $(
    od -An -tu4 --endian=big -j20 -N4 "$data/logo.png" | tr -d ' ')"
  lines="$(sed -n 's/^[0-9.]* \(loaded [0-9]* bytes\|not loaded\|logo loaded .*\)$/\1/p' "$logs/play.err")"
  [ "$lines" = "$expected" ] ||
    failed play "the show reported"$'\n'"$lines"$'\n'"instead of"$'\n'"$expected" || return 1
  # The show starts once the logo is loaded, and ends by itself after 58 s.
  logo_at="$(sed -n 's/^\([0-9.]*\) logo loaded .*/\1/p' "$logs/play.err")"
  awk -v from="$logo_at" -v to="$ended_at" 'BEGIN { exit !(to - from >= 57.5) }' ||
    failed play "the show ended $(awk -v from="$logo_at" -v to="$ended_at" \
      'BEGIN { printf "%.1f", to - from }') s after it started, not after 58 s" || return 1
  echo "fresh machine play: passed (the show ran $(awk -v from="$logo_at" -v to="$ended_at" \
    'BEGIN { printf "%.1f", to - from }') s; $(echo "$expected" | tr '\n' ';' | sed 's/;$//'))"
}

check_package() {
  local root="$work/package" status=0 dist deb zip
  unpack_root "$root"
  run_as_player "$root" ./scripts/package.sh >"$logs/package.out" 2>"$logs/package.err" ||
    status=$?
  [ "$status" -eq 0 ] || failed package "scripts/package.sh exited with $status" || return 1
  dist="$root/home/player/korvan/dist"
  deb="$(find "$dist" -name 'korvan_*_amd64.deb' 2>/dev/null || true)"
  zip="$(find "$dist" -name 'korvan-*-win64.zip' 2>/dev/null || true)"
  [ -n "$deb" ] && dpkg-deb --info "$deb" >/dev/null ||
    failed package "no readable korvan_*_amd64.deb in dist/: $(ls "$dist")" || return 1
  [ -n "$zip" ] && [ "$(head -c 2 "$zip")" = PK ] ||
    failed package "no korvan-*-win64.zip in dist/: $(ls "$dist")" || return 1
  echo "fresh machine package: passed ($(basename "$deb"), $(basename "$zip"))"
}

# Not run by default: the README's other commands from a fresh machine: the Windows build, the
# contact sheet, the tools after scripts/build.sh (a short capture to video, with ffmpeg installed
# as the README says, and korvan-cloud on the default tower).
check_others() {
  local root="$work/others" status=0 clone
  unpack_root "$root"
  run_as_player "$root" 'set -e
    ./scripts/build-windows.sh
    ./scripts/contact-sheet.sh
    ./scripts/build.sh
    build/korvan-assets data
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ffmpeg
    cd data
    ../build/korvan-capture --fps 10 --from 0 --to 1 --out ../short.mp4
    ../build/korvan-cloud info tower.bin' >"$logs/others.out" 2>"$logs/others.err" || status=$?
  [ "$status" -eq 0 ] || failed others "the commands stopped with $status" || return 1
  clone="$root/home/player/korvan"
  [ -s "$clone/build-windows/korvan.exe" ] && [ -s "$clone/short.mp4" ] &&
    grep -q 'wrote docs/contact-sheet.png' "$logs/others.out" ||
    failed others "korvan.exe, the contact sheet or the video is missing" || return 1
  echo "fresh machine others: passed (korvan.exe, contact sheet, video, korvan-cloud info)"
}

run_check() {
  local name="$1" from=$SECONDS
  "check_$name"
  echo "fresh machine $name: $((SECONDS - from)) s"
}

for name in "${checks[@]}"; do
  declare -F "check_$name" >/dev/null || { echo "$0: no check named $name" >&2; exit 2; }
done

echo "-- fresh machine: root file system"
# Every step runs in the background: a signal ends `wait` at once, and the clean-up then ends the
# step's process group (a foreground command would first run to its end).
make_root &
jobs_running=($!)
wait "$!"
jobs_running=()
echo "fresh machine root file system: $((SECONDS - started_at)) s"
echo "-- fresh machine: ${checks[*]}$([ "$one_by_one" = 1 ] && echo ', one by one'), in a clone of ${head:0:12}"
failures=0
for name in "${checks[@]}"; do
  run_check "$name" &
  jobs_running+=($!)
  if [ "$one_by_one" = 1 ]; then
    wait "$!" || failures=$((failures + 1))
    jobs_running=()
  fi
done
for pid in "${jobs_running[@]}"; do wait "$pid" || failures=$((failures + 1)); done
jobs_running=()
echo "fresh machine: $((SECONDS - started_at)) s in all"
[ "$failures" -eq 0 ]
