#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each from its seeds for a bounded time (seconds).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/install-deps.sh fuzz
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build build-fuzz -j2

# A crash is reported with function names and lines only through the llvm-symbolizer of the clang
# that built the targets, in the compiler's own llvm folder (the llvm-N package).
symbolizer="$(dirname "$(realpath "$(command -v clang++)")")/llvm-symbolizer"
if [ ! -x "$symbolizer" ]; then
  echo "fuzz/run.sh: no $symbolizer beside clang++: a crash would come without function names" >&2
  exit 1
fi
export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"

# Seeds for cloud files: an empty cloud, three points at an odd offset, a header that lies.
seeds=build-fuzz/corpus-fuzz_cloud_file
mkdir -p "$seeds"
printf '\0\0\0\0\0\0\0\0\0\0\0\0\x10\0\0\0' >"$seeds/empty-cloud"
{ printf 'tag-tag!\x03\0\0\0\x11\0\0\0\x7f'; head -c 48 /dev/zero | tr '\0' 'A'; } >"$seeds/odd-offset"
printf 'xxxxxxxx\x01\0\0\x10\x10\0\0\0' >"$seeds/lying-count"
# Seeds for the scan readers: small valid LAS, PCD and PTS files.
(cd build-fuzz && ./make_fuzz_seeds .)

for target in build-fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -max_len=4096 -print_final_stats=1)
  dictionary="fuzz/${name#fuzz_}.dict"
  [ -f "$dictionary" ] && options+=(-dict="$dictionary")
  # The targets' own report lines go to standard error on every input: keep them quiet.
  options+=(-close_fd_mask=2)
  echo "-- $name for $seconds s"
  "$target" "${options[@]}" "$corpus" 2>&1 | tee "build-fuzz/$name.log"
  if grep -q 'WARNING: invalid path to external symbolizer' "build-fuzz/$name.log"; then
    echo "fuzz/run.sh: $name could not start $symbolizer" >&2
    exit 1
  fi
done
