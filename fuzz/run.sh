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
# Seeds for the scan readers: small valid LAS, E57, PCD and PTS files; pieces of E57 XML to be
# repeated into deep or wide XML (fuzz_e57_xml); real LAZ files for the LAZ decoder (the small
# ones: pointwise with item versions 1 and 2, and layered COPC).
(cd build-fuzz && ./make_fuzz_seeds .)
mkdir -p build-fuzz/corpus-fuzz_laz
for laz in tests/data/*.laz; do
  [ "$(stat -c %s "$laz")" -le 40000 ] && cp "$laz" build-fuzz/corpus-fuzz_laz/
done
# Seeds for the layered chunk decoder: the first chunk of the COPC test file (point format 7: 36
# raw bytes, the point count, ten layer sizes, the layers), with its own items and with the
# fields a point reader never uses left out.
copc=tests/data/1.2-with-color.copc.laz
field() { od -An -t"u$1" -j"$2" -N"$1" "$copc" | tr -d ' '; }
start=$(($(field 4 96) + 8))
chunk=$((36 + 4 + 40))
for layer in $(seq 0 9); do chunk=$((chunk + $(field 4 $((start + 40 + 4 * layer))))); done
mkdir -p build-fuzz/corpus-fuzz_laz_layered
for selector in 01 81; do
  { printf "\x$selector"; dd if="$copc" bs=1 skip="$start" count="$chunk" status=none; } \
    >"build-fuzz/corpus-fuzz_laz_layered/copc-chunk-$selector"
done

# Seeds for show files: the default show's, and a keyed flight with fades.
mkdir -p build-fuzz/corpus-fuzz_show_file
cp docs/default-show.json build-fuzz/corpus-fuzz_show_file/default-show.json
cat >build-fuzz/corpus-fuzz_show_file/keyed.json <<'SHOW'
{"korvan-show": 1, "length": "music", "scenes": [
 {"from": 0, "to": 4.5, "cloud": "harbour.bin", "opacity": [[0, 0], [1, 0.6]], "background": 0.1,
  "camera": {"keys": [{"at": 0, "eye": [0, -1, -6], "look": [0, 0, 0]},
                      {"at": 2, "eye": [4, -2, -4], "look": [0, 0, 0], "up": [0, -1, 1]},
                      {"at": 2.5, "eye": [4, -2, -4], "look": [1, 0, 0]}]}},
 {"from": 4, "to": 9, "cloud": "city", "camera": "city-flight", "logo": true}]}
SHOW

for target in build-fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  # A LAZ file's chunk table sits after its points: its inputs must be whole small files. E57 files
  # are whole 1024-byte pages, and the small real ones are up to 6 pages long. The XML target's
  # inputs grow to up to 1 MiB by themselves.
  max_len=4096
  [ "$name" = fuzz_laz ] && max_len=40000
  [ "$name" = fuzz_e57 ] && max_len=8192
  options=(-max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1)
  dictionary="fuzz/${name#fuzz_}.dict"
  # The XML target's inputs are E57 XML in pieces: the same words.
  [ "$name" = fuzz_e57_xml ] && dictionary=fuzz/e57.dict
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
