#!/usr/bin/env bash
# callgrind.sh - instructions per input byte of this module's encoders and
# decoders, counted by callgrind, free of timing noise.
#
# The first 3,000,000 bytes of dickens and x-ray go through each version at
# P = 1000 once.  nuvbench switches the collection on around one phase only
# (--callgrind-phase), so encode and decode are counted apart; the encode
# count includes the copy of each message into the encoder's ring, the decode
# count the TakePending calls.  Writes callgrind.csv and callgrind.md into
# OUT_DIR; the raw callgrind.out.* files (with --dump-instr=yes, for
# callgrind_annotate) stay in BUILD/callgrind/.
# usage: bash bench/callgrind.sh [OUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVBENCH_BUILD:-$root/build-bench}
corpus_source=${NUVBENCH_CORPUS:-$root/../shared/corpus/silesia}
out=${1:-$root/docs/bench}
prefix_bytes=3000000
packet=1000
files=(dickens x-ray)
codecs=(v1 v2-w15 v2-w16)

command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 1; }
bench=$(bash "$root/bench/build.sh" "$build")
bash "$root/bench/unpack_corpus.sh" "$corpus_source" "$build/corpus"
work=$build/callgrind
mkdir -p "$work" "$out"

csv=$out/callgrind.csv
echo "file,codec,phase,input_bytes,instructions,instructions_per_byte" > "$csv"
for file in "${files[@]}"; do
  input=$work/$file.prefix
  head -c $prefix_bytes "$build/corpus/$file" > "$input"
  for codec in "${codecs[@]}"; do
    for phase in encode decode; do
      dump=$work/callgrind.out.$codec.$phase.$file
      valgrind --tool=callgrind --collect-atstart=no --dump-instr=yes --callgrind-out-file="$dump" \
        "$bench" --callgrind-phase $phase --codecs "$codec" --packets $packet "$input" >"$work/log" 2>&1 \
        || { cat "$work/log" >&2; exit 1; }
      grep -q 'round_trip=ok' "$work/log" || { cat "$work/log" >&2; exit 1; }
      instructions=$(awk '/^(summary|totals):/ {print $2; exit}' "$dump")
      bytes=$(stat -c %s "$input")
      per_byte=$(awk -v i="$instructions" -v b="$bytes" 'BEGIN {printf "%.2f", i / b}')
      echo "$file,$codec,$phase,$bytes,$instructions,$per_byte" >> "$csv"
      echo "$file $codec $phase: $per_byte instructions per byte" >&2
    done
  done
done

{
  echo "Instructions per input byte, counted by callgrind (valgrind $(valgrind --version | sed 's/valgrind-//')),"
  echo "on the first $prefix_bytes bytes of each file, P = $packet. Encode includes the copy into the ring;"
  echo "decode includes TakePending."
  echo
  echo "| file | codec | encode | decode |"
  echo "|---|---|---:|---:|"
  for file in "${files[@]}"; do
    for codec in "${codecs[@]}"; do
      enc=$(awk -F, -v f="$file" -v c="$codec" '$1==f && $2==c && $3=="encode" {print $6}' "$csv")
      dec=$(awk -F, -v f="$file" -v c="$codec" '$1==f && $2==c && $3=="decode" {print $6}' "$csv")
      echo "| $file | $codec | $enc | $dec |"
    done
  done
} > "$out/callgrind.md"
cat "$out/callgrind.md"
