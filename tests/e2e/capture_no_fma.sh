#!/usr/bin/env bash
# tests/e2e/capture_no_fma.sh: KORVAN_NO_FMA=1 gives the picture without fused multiply-adds on
# both renderers alike (the CPU renderer's own paths, llvmpipe told before it loads), and on a CPU
# with FMA that picture is not the everyday one. Usage: capture_no_fma.sh PATH_TO_KORVAN_CAPTURE
set -euo pipefail
. "$(dirname "$0")/capture_lib.sh" "$1"
# Dense enough that a few points of each frame land where the two roundings part.
"$here/capture_fixture.sh" . 300000 1

moved=0
for at in 9 25 45; do
  KORVAN_NO_FMA=1 run --renderer cpu --at "$at" --out "$work/cpu-$at.png"
  KORVAN_NO_FMA=1 run --renderer gl --at "$at" --out "$work/gl-$at.png"
  run --renderer cpu --at "$at" --out "$work/fused-$at.png"
  differing=$(compare -metric AE -alpha off "$work/cpu-$at.png" "$work/gl-$at.png" null: 2>&1 || true)
  [ "$differing" = 0 ] || fail "at $at s the unfused CPU and GL pictures differ in $differing pixels"
  fused=$(compare -metric AE -alpha off "$work/cpu-$at.png" "$work/fused-$at.png" null: 2>&1 || true)
  moved=$((moved + fused))
done
if grep -qw fma /proc/cpuinfo && [ "$moved" = 0 ]; then
  fail "KORVAN_NO_FMA=1 changed no pixel on a CPU with FMA"
fi
[ "$failures" = 0 ] && echo "PASS: the unfused pictures agree; $moved pixels differ from the fused ones"
exit "$failures"
