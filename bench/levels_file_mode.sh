#!/usr/bin/env bash
# levels_file_mode.sh - every version 1 level through the nuvreduc tool in
# file mode, the way a user compresses a file: the whole input in one
# container, packets cut by their capacity with three packets' worth
# pending.  Each input at --max-packet 1000 and at the tool's default
# (16384); bytes written and the seconds of one run, every output checked
# by decompressing it.
# usage: bash bench/levels_file_mode.sh NUVREDUC OUT.csv FILE...
set -euo pipefail
tool=$1
csv=$2
shift 2
levels=$(seq 1 12)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "file,max_packet,level,input_bytes,output_bytes,compress_seconds" > "$csv"
for input in "$@"; do
  name=$(basename "$input")
  bytes=$(stat -c %s "$input")
  for packet in 1000 default; do
    for level in $levels; do
      args=(--format=v1 "-$level")
      [ "$packet" = default ] || args+=(--max-packet "$packet")
      start=$(date +%s.%N)
      "$tool" -q "${args[@]}" -c "$input" > "$work/out.nuvr"
      end=$(date +%s.%N)
      "$tool" -q -dc "$work/out.nuvr" | cmp -s - "$input" \
        || { echo "levels_file_mode: $name level $level does not restore" >&2; exit 1; }
      out=$(stat -c %s "$work/out.nuvr")
      seconds=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')
      echo "$name,$packet,$level,$bytes,$out,$seconds" >> "$csv"
    done
  done
  echo "file mode: $name" >&2
done
