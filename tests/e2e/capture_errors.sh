#!/usr/bin/env bash
# tests/e2e/capture_errors.sh: every way a capture cannot be made ends with a one-line reason and
# a non-zero exit, before any rendering where it can be known in advance, and leaves no
# half-made video. Usage: capture_errors.sh PATH_TO_KORVAN_CAPTURE
set -euo pipefail
. "$(dirname "$0")/capture_lib.sh" "$1"
touch "$work/a-file"
mkdir "$work/folder.mp4"

# Stand-ins for ffmpeg: one that dies after taking a frame, one that is killed, one that takes
# everything and then fails. Each says it can decode the music.
stand_in() {  # name body
  mkdir -p "$work/$1"
  printf '#!/bin/sh\ncase " $* " in *" null "*) exit 0 ;; esac\n%s\n' "$2" >"$work/$1/ffmpeg"
  chmod +x "$work/$1/ffmpeg"
}
stand_in dies 'head -c 3000000 >/dev/null; exit 3'
stand_in killed 'head -c 3000000 >/dev/null; kill -KILL $$'
stand_in fails-at-end 'cat >/dev/null; exit 4'
mkdir "$work/no-ffmpeg"

# expect EXIT_CODE PATH_FOR_FFMPEG TEXT_IN_THE_REASON ARGUMENTS...
expect() {
  local code="$1" search="$2" reason="$3"
  shift 3
  local got=0
  PATH="$search" "$capture" "$@" >"$work/out" 2>"$work/err" || got=$?
  if [ "$got" != "$code" ] || ! grep -qF -- "$reason" "$work/err"; then
    echo "FAIL: korvan-capture $* exited $got (wanted $code with \"$reason\"):" >&2
    sed 's/^/    /' "$work/err" >&2
    failures=$((failures + 1))
  fi
}
path="$PATH"
# Bad numbers and ranges: usage errors, exit code 2.
expect 2 "$path" '--fps needs a whole number' --fps abc --out "$work/v.mp4"
expect 2 "$path" '--fps must be from 1 to 1000' --fps 0 --out "$work/v.mp4"
expect 2 "$path" '--from needs a number' --from 1e3 --out "$work/v.mp4"
expect 2 "$path" '--to needs a number' --to '' --out "$work/v.mp4"
expect 2 "$path" 'outside the show' --from 59 --out "$work/v.mp4"
expect 2 "$path" 'outside the show' --to 58.5 --out "$work/v.mp4"
expect 2 "$path" 'outside the show' --from -1 --out "$work/v.mp4"
expect 2 "$path" 'outside the show' --at 58.001 --out "$work/s.png"
expect 2 "$path" '--from must come before --to' --from 10 --to 5 --out "$work/v.mp4"
expect 2 "$path" '--from must come before --to' --from 5 --to 5 --out "$work/v.mp4"
expect 2 "$path" 'unknown argument' --out "$work/v.mp4" --quality 9
expect 2 "$path" '--renderer is cpu or gl, not "vulkan"' --renderer vulkan --out "$work/v.mp4"
expect 1 "$path" 'no frame at 1 frames a second' --fps 1 --from 0.1 --to 0.5 --out "$work/v.mp4"
# Outputs that cannot be written.
expect 1 "$path" 'cannot write' --out "$work/missing/v.mp4"
expect 1 "$path" 'cannot write' --out "$work/a-file/v.mp4"
expect 1 "$path" 'cannot write' --out "$work/folder.mp4"
expect 1 "$path" 'cannot make the folder' --out "$work/missing/frames"
expect 1 "$path" 'cannot make the folder' --out "$work/a-file/frames"
expect 1 "$path" 'is not a folder' --out "$work/a-file"
expect 1 "$path" 'cannot write' --at 3 --out "$work/missing/s.png"
# ffmpeg missing: told before anything is loaded or drawn.
expect 1 "$work/no-ffmpeg" 'ffmpeg was not found' --to 1 --out "$work/v.mp4"
grep -q loaded "$work/err" && { echo "FAIL: rendering began without ffmpeg" >&2; failures=$((failures + 1)); }
# ffmpeg dying in the middle or failing at the end.
expect 1 "$work/dies:$path" 'ffmpeg stopped taking frames (ffmpeg exited with status 3)' \
  --to 1 --out "$work/v.mp4"
expect 1 "$work/killed:$path" 'ffmpeg stopped taking frames (ffmpeg was ended by signal 9)' \
  --to 1 --out "$work/v.mp4"
expect 1 "$work/fails-at-end:$path" 'ffmpeg exited with status 4' --to 0.2 --out "$work/v.mp4"
[ ! -e "$work/v.mp4" ] || { echo "FAIL: a failed capture left $work/v.mp4" >&2; failures=$((failures + 1)); }

[ "$failures" = 0 ] || exit 1
echo "capture errors: all checks passed"
