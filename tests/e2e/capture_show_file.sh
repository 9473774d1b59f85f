#!/usr/bin/env bash
# tests/e2e/capture_show_file.sh: korvan-capture follows show.json: the default show's file gives
# the built-in show's frames; a keyed flight is at each key's moment the picture of a still camera
# at that key, over a further cloud; a show as long as its 150 s music has 150 s of frames; a bad
# file is named with what is wrong and the default show is drawn.
# Usage: capture_show_file.sh PATH_TO_KORVAN_CAPTURE
set -euo pipefail
. "$(dirname "$0")/capture_lib.sh" "$1"
here_docs="$here/../../docs"
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]; }

# The built-in show, and the same with the default show's file.
moments=(0.5 9 17.99 18.001 30 38.5 50 57.999 58)
for at in "${moments[@]}"; do run --at "$at" --out "$work/built-in-$at.png"; done
cp "$here_docs/default-show.json" show.json
for at in "${moments[@]}"; do
  run --at "$at" --out "$work/file-$at.png"
  cmp -s "$work/built-in-$at.png" "$work/file-$at.png" ||
    fail "the default show's file draws $at s otherwise than the built-in show"
done

# A keyed flight over a further cloud, and each key alone as a still camera.
cp tokyo.bin harbour.bin
keys=('{"at": 1, "eye": [0, -1, -8], "look": [0, 0, 0]}'
      '{"at": 2.5, "eye": [6, -2, -5], "look": [1, 0, 0], "up": [0, -1, 1]}'
      '{"at": 4, "eye": [8, -0.5, 2], "look": [0, 0.5, 0]}')
show_of() {  # keys as JSON
  printf '{"korvan-show": 1, "length": 5, "scenes": [{"from": 0, "to": 5, "cloud": "harbour.bin", "opacity": 0.8, "camera": {"keys": [%s]}}]}\n' "$1" >show.json
}
show_of "${keys[0]}, ${keys[1]}, ${keys[2]}"
for at in 1 2.5 4; do run --at "$at" --out "$work/keyed-$at.png"; done
run --at 3.2 --out "$work/keyed-between.png"
[ "$(convert "$work/keyed-1.png" -format '%[fx:maxima>0]' info:)" = 1 ] ||
  fail "the keyed flight draws nothing of harbour.bin: $(cat "$work/log")"
for k in 0 1 2; do
  at=(1 2.5 4)
  show_of "${keys[$k]}"
  run --at "${at[$k]}" --out "$work/still-$k.png"
  same_pixels "$work/keyed-${at[$k]}.png" "$work/still-$k.png" ||
    fail "the keyed flight at ${at[$k]} s is not the still camera at its key"
done
same_pixels "$work/keyed-between.png" "$work/still-1.png" && fail "between keys the camera stood still"
# The show ends at its length: 5 s of frames, and --to past it is refused.
show_of "${keys[0]}, ${keys[1]}, ${keys[2]}"
run --fps 2 --dry-run
grep -q "rendered 10 frames" "$work/log" || fail "a 5 s show at 2 fps: $(tail -1 "$work/log")"
"$capture" --to 6 --dry-run 2>"$work/err" && fail "--to 6 was taken for a 5 s show"
grep -qF -- "--to 6 is outside the show (0 to 5 seconds)" "$work/err" || fail "--to 6: $(cat "$work/err")"

# A show as long as its music: 150 s of music with its Info header.
sox -n -r 32000 -c 1 "$work/tone.wav" synth 150 sine 440 vol 0.1
lame --quiet -m m -b 48 "$work/tone.wav" music.mp3
printf '{"korvan-show": 1, "length": "music", "scenes": [{"from": 0, "to": 200, "cloud": "city", "camera": "city-flight"}]}\n' >show.json
run --fps 1 --dry-run
grep -q "rendered 150 frames" "$work/log" || fail "a 150 s music show at 1 fps: $(tail -1 "$work/log")"
run --fps 1000 --from 149.99 --dry-run
grep -q "rendered 10 frames" "$work/log" || fail "the music show's last 10 ms: $(tail -1 "$work/log")"

# A bad file: named with its fault; the default show is drawn.
printf '{"korvan-show": 1, "length": 20, "scenes": [{"from": 0, "to": 20, "camera": "city-flight"}]}\n' >show.json
run --at 30 --out "$work/bad-30.png"
grep -qF 'show.json: scenes[0].cloud: is missing; the default show plays' "$work/log" ||
  fail "the bad show file was not named: $(cat "$work/log")"
cmp -s "$work/bad-30.png" "$work/built-in-30.png" || fail "a bad show file did not leave the default show"
exit $((failures > 0))
