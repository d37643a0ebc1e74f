#!/usr/bin/env bash
# profile.sh - where this module's encoders and decoders spend their time
#
# Builds nuvbench with debug line tables (Release code, -g added) in its own
# tree, runs each version on the first 3,000,000 bytes of dickens and x-ray at
# P = 1000, and prints the hottest functions and source lines.  With perf
# (Debian's linux-perf) it samples time on the cpu-clock event, which works
# without hardware counters; Compress and Expand are separate functions, so
# encode and decode show apart.  Without perf it falls back to callgrind's
# instruction counts per source line (encode and decode counted apart).
# usage: bash bench/profile.sh [CODEC...]      (default: v1 v2-w15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVBENCH_PROFILE_BUILD:-$root/build-bench-prof}
corpus_source=${NUVBENCH_CORPUS:-$root/../shared/corpus/silesia}
codecs=("$@")
[ ${#codecs[@]} -gt 0 ] || codecs=(v1 v2-w15)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DNUVREDUC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target nuvbench -j "${NUVREDUC_JOBS:-$(nproc)}" >/dev/null
bench=$build/bench/nuvbench
bash "$root/bench/unpack_corpus.sh" "$corpus_source" "$build/corpus"
work=$build/profile
mkdir -p "$work"
inputs=()
for file in dickens x-ray; do
  head -c 3000000 "$build/corpus/$file" > "$work/$file"
  inputs+=("$work/$file")
done

if perf record -e cpu-clock -o "$work/probe.data" true >/dev/null 2>&1; then
  for codec in "${codecs[@]}"; do
    data=$work/perf.$codec.data
    perf record -e cpu-clock -F 5000 -o "$data" "$bench" --codecs "$codec" --packets 1000 --runs 10 \
      "${inputs[@]}" >/dev/null 2>&1
    # Reports go to files first: head closing a pipe early must not stop the script.
    perf report -i "$data" --no-children --sort sym --stdio > "$work/report.$codec.sym" 2>/dev/null
    perf report -i "$data" --no-children --sort sym,srcline --stdio > "$work/report.$codec.line" 2>/dev/null
    echo "=== $codec: share of time by function"
    grep '%' "$work/report.$codec.sym" | head -6
    echo "=== $codec: share of time by source line"
    grep '%' "$work/report.$codec.line" | head -30
  done
else
  echo "perf cannot sample here; instruction counts by callgrind instead" >&2
  for codec in "${codecs[@]}"; do
    for phase in encode decode; do
      out=$work/callgrind.out.$codec.$phase
      valgrind --tool=callgrind --collect-atstart=no --dump-instr=yes --callgrind-out-file="$out" \
        "$bench" --callgrind-phase $phase --codecs "$codec" --packets 1000 "${inputs[0]}" >/dev/null 2>&1
      echo "=== $codec $phase: share of instructions by source line (dickens)"
      callgrind_annotate --auto=yes --show-percs=yes "$out" > "$out.annotated" 2>/dev/null
      grep -E '^ *[0-9,]+ \( ?[0-9.]+%\)' "$out.annotated" | grep -v 'PROGRAM TOTALS\|events annotated' \
        | sort -t'(' -k2 -rn > "$out.lines" || true
      head -30 "$out.lines"
    done
  done
fi
