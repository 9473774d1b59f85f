#!/usr/bin/env bash
# Checks the rooms' include rules of docs/design.md: which top folders may include which, no cycle
# between top folders, no platform header below the shell, and no folder over 20 source files.
# Prints each breach and exits 1 if there is one; run from anywhere, on the tree it sits in.
set -euo pipefail
cd "$(dirname "$0")/.."

# The code's files, from git where the tree is a checkout, else from the folders themselves.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.c' -o -name '*.cpp' \
                       -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi

breaches=0
breach() {
  echo "check-includes: $*" >&2
  breaches=$((breaches + 1))
}

# The headers of a system or a window layer, which show/, raster/ and assets/ never include: they
# reach the system through system/'s interfaces and the window through app/.
platform_header='^(SDL|windows\.h|winsock|EGL/|GL/glx|GL/wgl|X11/|emscripten|unistd\.h|pthread\.h|sys/|fcntl\.h|dirent\.h|dlfcn\.h|spawn\.h|io\.h|direct\.h)|_(sdl|win32|posix|web)\.h$'

declare -A edges    # "from to" -> one file that makes the edge, for the message
declare -A tops
# Every include of every file at once, as FILE:"NAME" or FILE:<NAME>.
while IFS= read -r line; do
  f=${line%%:*}
  inc=${line#*:}
  top=${f%%/*}
  [ "$top" = "$f" ] && continue
  tops[$top]=1
  dir=${f%/*}
  if [[ $inc == \<* ]]; then
    inc=${inc:1:-1}
    case $top in
      show|raster|assets)
        [[ $inc =~ $platform_header ]] &&
          breach "$f includes <$inc>: $top/ includes no platform header" ;;
    esac
    continue
  fi
  inc=${inc:1:-1}
  # Quoted includes are written from the repository root; a plain name is the file's own folder,
  # and ../ climbs from it.
  case $inc in
    ../*) target=$(realpath -m --relative-to=. "$dir/$inc") ;;
    */*) target=$inc ;;
    *) target=$dir/$inc ;;
  esac
  to=${target%%/*}
  case $top in
    cloudio|content|tools)
      if [ "$to" = app ]; then
        # korvan-capture draws offscreen; nothing else below the shell reaches into it.
        [ "$f" = tools/korvan_capture.cpp ] && [[ $target == app/offscreen/* ]] ||
          breach "$f includes $inc: $top/ includes nothing from app/"
      fi ;;
    show|raster|assets)
      case $to in
        app|web|tools|cloudio|content|audio|bench|tests|fuzz)
          breach "$f includes $inc: $top/ is below $to/" ;;
      esac
      [[ ${inc##*/} =~ $platform_header ]] &&
        breach "$f includes \"$inc\": $top/ includes no platform header" ;;
  esac
  [ "$to" != "$top" ] && [ -z "${edges["$top $to"]:-}" ] && edges["$top $to"]=$f
done < <(grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${files[@]}" |
         sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*(["<][^">]+[">]).*/\1:\2/')

# A cycle between top folders: some folder reaches itself along the include edges.
declare -A reach
for e in "${!edges[@]}"; do reach[$e]=1; done
changed=1
while [ $changed = 1 ]; do
  changed=0
  for e in "${!reach[@]}"; do
    a=${e% *} b=${e#* }
    for t in "${!tops[@]}"; do
      if [ -n "${reach["$b $t"]:-}" ] && [ -z "${reach["$a $t"]:-}" ]; then
        reach["$a $t"]=1
        changed=1
      fi
    done
  done
done
# Each edge on a cycle: its far end reaches back to its near one.
cycle=""
for e in $(printf '%s\n' "${!edges[@]}" | tr ' ' ':' | sort); do
  a=${e%:*} b=${e#*:}
  [ -n "${reach["$b $a"]:-}" ] && cycle+=$'\n'"  $a/ -> $b/ (${edges["$a $b"]})"
done
[ -z "$cycle" ] || breach "the top folders include each other in a cycle:$cycle"

# No folder of the code holds more than 20 source files of its own (the tests' folders aside).
while read -r count dir; do
  [ "$count" -gt 20 ] && breach "$dir/ holds $count source files; a folder holds at most 20"
done < <(printf '%s\n' "${files[@]}" | grep -v '^tests/' | grep / | sed 's|/[^/]*$||' | sort | uniq -c)

if [ $breaches -gt 0 ]; then
  echo "check-includes: $breaches breaches of the include rules (docs/design.md)" >&2
  exit 1
fi
echo "check-includes: the include rules hold"
