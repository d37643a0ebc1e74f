#!/usr/bin/env bash
# file_mode.sh [FILE...] - the nuvreduc tool in file mode against the zstd,
# lz4 and gzip command-line tools, each at its default settings: compression
# and decompression time, ratio and peak memory, file to file.  Writes
# docs/bench/file-mode.md.
#
# Without FILEs it takes the Silesia corpus beside the repository
# (../shared/corpus/silesia, unpacked into the build tree), or, where there
# is none, the bundled sample.  Each command runs three times; the fastest
# run counts, and its peak resident memory.
# Environment: FILE_MODE_BUILD (default build-file-mode), FILE_MODE_OUT
# (default docs/bench/file-mode.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FILE_MODE_BUILD:-$root/build-file-mode}
out=${FILE_MODE_OUT:-$root/docs/bench/file-mode.md}
runs=3

bash "$root/scripts/install_packages.sh" demo file-mode
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target nuvreduc >/dev/null
nuvreduc=$build/tools/nuvreduc

files=("$@")
source_note="the files given"
if [ ${#files[@]} -eq 0 ]; then
  corpus=$root/../shared/corpus/silesia
  if ls "$corpus"/*.bz2 >/dev/null 2>&1; then
    bash "$root/bench/unpack_corpus.sh" "$corpus" "$build/corpus"
    files=("$build"/corpus/*)
    source_note="the Silesia corpus"
  else
    echo "file_mode: no Silesia corpus at $corpus; running on samples/sample.txt" >&2
    files=("$root/samples/sample.txt")
    source_note="samples/sample.txt (no corpus beside the repository)"
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each tool: its name, its version, how it compresses IN to OUT, and how it
# decompresses OUT to BACK, all at its defaults.
tools=(nuvreduc "nuvreduc v2" zstd lz4 gzip)
version_of() {
  case $1 in
    nuvreduc*) "$nuvreduc" -V ;;
    zstd) zstd -V ;;
    lz4) lz4 -V 2>&1 | head -1 ;;
    gzip) gzip -V | head -1 ;;
  esac | sed 's/, by .*//; s/\*//g; s/^ *//; s/ *$//'
}
compress() {  # TOOL IN OUT
  case $1 in
    nuvreduc) "$nuvreduc" -q -f "$2" -o "$3" ;;
    "nuvreduc v2") "$nuvreduc" -q -f --format=v2 "$2" -o "$3" ;;
    zstd) zstd -q -f "$2" -o "$3" ;;
    lz4) lz4 -q -f "$2" "$3" ;;
    gzip) gzip -c "$2" > "$3" ;;
  esac
}
decompress() {  # TOOL OUT BACK
  case $1 in
    nuvreduc*) "$nuvreduc" -q -d -f "$2" -o "$3" ;;
    zstd) zstd -q -d -f "$2" -o "$3" ;;
    lz4) lz4 -q -d -f "$2" "$3" ;;
    gzip) gzip -dc "$2" > "$3" ;;
  esac
}
export -f compress decompress
export nuvreduc

# best FUNCTION ARGS...: prints "nanoseconds kilobytes" of the fastest run.
best() {
  local best_ns=0 best_kb=0 run start end kb
  for run in $(seq $runs); do
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/time" bash -c '"$@"' _ "$@"
    end=$(date +%s%N)
    kb=$(tail -1 "$work/time")
    if [ $best_ns -eq 0 ] || [ $((end - start)) -lt $best_ns ]; then best_ns=$((end - start)); best_kb=$kb; fi
  done
  echo "$best_ns $best_kb"
}

rows=$work/rows
: > "$rows"
for file in "${files[@]}"; do
  name=$(basename "$file")
  size=$(stat -c %s "$file")
  for tool in "${tools[@]}"; do
    read -r cns ckb < <(best compress "$tool" "$file" "$work/packed")
    packed=$(stat -c %s "$work/packed")
    read -r dns dkb < <(best decompress "$tool" "$work/packed" "$work/back")
    cmp -s "$file" "$work/back" || { echo "file_mode: $tool did not restore $name" >&2; exit 1; }
    echo "$tool|$name|$size|$packed|$cns|$dns|$ckb|$dkb" >> "$rows"
    echo "$tool $name: $size -> $packed" >&2
  done
done

{
  echo "# File mode: nuvreduc against zstd, lz4 and gzip"
  echo
  echo "Written by \`bash bench/file_mode.sh\` on $(date -u +%Y-%m-%d) at commit"
  echo "$(git -C "$root" rev-parse --short HEAD) over $source_note: each tool compresses a file to a"
  echo "file and back at its default settings, the fastest of $runs runs counts, times include starting"
  echo "the program, and peak memory is the largest resident set (GNU time)."
  echo
  echo "| tool | settings | version |"
  echo "|---|---|---|"
  echo "| nuvreduc | version 1, level 5, tableLog 15, windowLog 15, maxPacket 16384 | $(version_of nuvreduc) |"
  echo "| nuvreduc v2 | \`--format=v2\`: level 1, maxPacket 16384, windowLog sized to the file (at most 24) | $(version_of nuvreduc) |"
  echo "| zstd | level 3 | $(version_of zstd) |"
  echo "| lz4 | level 1 | $(version_of lz4) |"
  echo "| gzip | level 6 | $(version_of gzip) |"
  echo
  echo "## All files"
  echo
  echo "| tool | bytes in | bytes out | ratio | compress MB/s | decompress MB/s | peak memory compress | peak memory decompress |"
  echo "|---|---|---|---|---|---|---|---|"
  for tool in "${tools[@]}"; do
    awk -F'|' -v t="$tool" '$1 == t { i += $3; o += $4; c += $5; d += $6; if ($7 > cm) cm = $7; if ($8 > dm) dm = $8 }
      END { printf "| %s | %d | %d | %.2f %% | %.1f | %.1f | %.1f MB | %.1f MB |\n", t, i, o, 100 * o / i,
            i / (c / 1e9) / 1e6, i / (d / 1e9) / 1e6, cm / 1024, dm / 1024 }' "$rows"
  done
  echo
  echo "## Per file"
  echo
  echo "| file | tool | bytes in | bytes out | ratio | compress ms | decompress ms | peak memory compress | peak memory decompress |"
  echo "|---|---|---|---|---|---|---|---|---|"
  awk -F'|' '{ printf "| %s | %s | %d | %d | %.2f %% | %.1f | %.1f | %.1f MB | %.1f MB |\n", $2, $1, $3, $4,
               100 * $4 / $3, $5 / 1e6, $6 / 1e6, $7 / 1024, $8 / 1024 }' "$rows"
} > "$out"
echo "wrote $out" >&2
