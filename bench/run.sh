#!/usr/bin/env bash
# run.sh - the benchmark as published: builds nuvbench, unpacks the Silesia
# corpus into the build tree, runs the main comparison on every file and
# packet size and the comparison of the version 1 levels (the first 3 MB of
# each file and of two binaries of this build at P = 1000 and 16000, the
# format's limit, version 2's levels, and the tool's file mode:
# docs/bench/levels.md), counts
# instructions with callgrind, and writes docs/benchmarks.md with its
# tables, CSV and charts in docs/bench/.
#
# usage: bash bench/run.sh [--quick] [--no-callgrind] [--levels-only]
#                          [nuvbench options...] [FILE...]
#   --quick         2 MiB of each file, 3 runs (the levels: 1 MB, 1 run); writes
#                   to BUILD/bench-quick/ instead of docs/ (for trying changes)
#   --no-callgrind  skip the instruction counts (the last ones are kept)
#   --levels-only   run only the comparison of the levels: docs/bench/levels*
#                   (the last main comparison and docs/benchmarks.md are kept)
#   FILE...         benchmark these files instead of the corpus (the results
#                   go to BUILD/bench-quick/, as with --quick)
# Without FILEs and without the corpus beside the repository (a fresh clone
# has none), the run says so and benchmarks the bundled samples/sample.txt.
# Environment: NUVBENCH_BUILD (default build-bench), NUVBENCH_CORPUS (default
# ../shared/corpus/silesia beside the repository), NUVBENCH_COMMIT (the commit
# named in the report; default the checkout's HEAD, marked when the module's
# sources differ from it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVBENCH_BUILD:-$root/build-bench}
corpus_source=${NUVBENCH_CORPUS:-$root/../shared/corpus/silesia}

quick=0
callgrind=1
levels_only=0
extra=()
files=()
expect_value=0
for arg in "$@"; do
  if [ $expect_value = 1 ]; then extra+=("$arg"); expect_value=0; continue; fi
  case $arg in
    --quick) quick=1 ;;
    --no-callgrind) callgrind=0 ;;
    --levels-only) levels_only=1 ;;
    --corpus|--packets|--runs|--max-bytes|--codecs|--csv) extra+=("$arg"); expect_value=1 ;;
    -*) extra+=("$arg") ;;
    *) files+=("$(cd "$(dirname "$arg")" && pwd)/$(basename "$arg")") ;;
  esac
done

# The main comparison: version 1 at level 1, version 2 and the fastest
# setting of each peer.  The levels: every version 1 level against the
# peers' strong settings.
main_codecs=v1,v2-w15,v2-w16,lz4-stream,zstd-1-flush,deflate-1-sync,lzo1x-1,snappy,memcpy
# The same coders through the module file, and the whole-buffer anchors of
# the targets against the codecs of the same class.
main_codecs=$main_codecs,v1-module,v2-w15-module,v2-w16-module,libdeflate-1-anchor,libdeflate-6-anchor
level_codecs=v1,v1-2,v1-3,v1-4,v1-5,v1-6,v1-7,v1-8,v1-9,v1-10,v1-11,v1-12,v1-greedy4
level_codecs=$level_codecs,lz4hc-12-stream,deflate-9-sync,zstd-1-flush
level_codecs=$level_codecs,zstd-3-flush,zstd-9-flush,zstd-19-flush

commit=${NUVBENCH_COMMIT:-}
if [ -z "$commit" ]; then
  commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
  if ! git -C "$root" diff --quiet HEAD -- src include 2>/dev/null; then
    commit="$commit with uncommitted changes to the module"
  fi
fi

bench=$(bash "$root/bench/build.sh" "$build")
# The binary inputs of the levels, from this build: the benchmark program
# (an executable) and the core's static library (object code).
mkdir -p "$build/binaries"
binaries=("$build/binaries/nuvbench-executable" "$build/binaries/core-objects.a")
cp "$bench" "${binaries[0]}"
cp "$build/src/libnuvreduc_core.a" "${binaries[1]}"
# Only a run on the corpus is published in docs/; any other goes to the
# build tree.
publish=1
if [ ${#files[@]} -gt 0 ]; then
  inputs=("${files[@]}")
  publish=0
elif ls "$corpus_source"/*.bz2 >/dev/null 2>&1; then
  bash "$root/bench/unpack_corpus.sh" "$corpus_source" "$build/corpus"
  inputs=(--corpus "$build/corpus")
else
  echo "run.sh: no corpus at $corpus_source (set NUVBENCH_CORPUS or name files);" \
       "benchmarking the bundled samples/sample.txt" >&2
  inputs=("$root/samples/sample.txt")
  publish=0
fi
[ $quick = 1 ] && publish=0

[ $quick = 1 ] && extra=(--quick "${extra[@]}")
if [ $publish = 0 ]; then
  out=$build/bench-quick
  callgrind=0
else
  out=$root/docs/bench
fi
mkdir -p "$out"

start=$SECONDS
load_before=$(cut -d' ' -f1 /proc/loadavg)
if [ $levels_only = 0 ]; then
  "$bench" "${inputs[@]}" --codecs "$main_codecs" --runs 7 --csv "$out/results.csv" "${extra[@]}" \
    | tee "$out/results.md"
fi
level_bytes=3000000
level_extra=(--max-bytes $level_bytes --runs 3)
[ $quick = 1 ] && level_bytes=1000000 && level_extra=(--max-bytes $level_bytes --runs 1)
"$bench" "${inputs[@]}" "${binaries[@]}" --codecs "$level_codecs" --packets 1000,16000 "${level_extra[@]}" \
  --csv "$out/levels.csv" | tee "$out/levels-packets.md"
# The format's limit, once, at P = 1000: the exact search is slow.
"$bench" "${inputs[@]}" "${binaries[@]}" --codecs v1,v1-limit --packets 1000 --max-bytes $level_bytes --runs 1 \
  --csv "$out/levels-limit.csv" > /dev/null
# Version 2's levels at P = 1000 on the same bytes and on source code (this
# tree's C++ sources joined), the text its searches are also measured on.
source_code=$build/binaries/source-code
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$root" && git ls-files 'src/*.cpp' 'src/*.h' | xargs cat) > "$source_code"
else
  find "$root/src" \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 cat > "$source_code"
fi
"$bench" "${inputs[@]}" "$source_code" --codecs v2-w16,v2-w16-2,v2-w16-3 --packets 1000 "${level_extra[@]}" \
  --csv "$out/levels-v2.csv" > /dev/null
# The tool's file mode on the same bytes.
cmake --build "$build" --target nuvreduc -j "${NUVREDUC_JOBS:-$(nproc)}" >/dev/null
mkdir -p "$build/file-mode-inputs"
file_inputs=()
if [ "${inputs[0]}" = --corpus ]; then sources=("${inputs[1]}"/*); else sources=("${inputs[@]}"); fi
for source in "${sources[@]}" "${binaries[@]}"; do
  head -c $level_bytes "$source" > "$build/file-mode-inputs/$(basename "$source")"
  file_inputs+=("$build/file-mode-inputs/$(basename "$source")")
done
bash "$root/bench/levels_file_mode.sh" "$build/tools/nuvreduc" "$out/levels-file-mode.csv" "${file_inputs[@]}"
python3 "$root/bench/levels_report.py" --packets "$out/levels.csv" --limit "$out/levels-limit.csv" \
  --v2 "$out/levels-v2.csv" --file-mode "$out/levels-file-mode.csv" --commit "$commit" --output "$out/levels.md" \
  --note "The machine is shared: its 1-minute load average was $load_before before the run and $(cut -d' ' -f1 /proc/loadavg) at its end; byte counts are exact, MB/s carry that noise."
load_after=$(cut -d' ' -f1 /proc/loadavg)
elapsed=$((SECONDS - start))
echo "comparison: $elapsed s, load average $load_before before, $load_after after" >&2

if [ $callgrind = 1 ]; then
  bash "$root/bench/callgrind.sh" "$out"
fi
python3 "$root/bench/chart.py" "$out/results.csv" "$out"
python3 "$root/bench/chart.py" "$out/levels.csv" "$out" levels
# docs/benchmarks.md is one full run's: a run of the levels alone leaves it
# as it is (its stamp names the main comparison's commit and machine).
if [ $publish = 1 ] && [ $levels_only = 1 ]; then
  echo "wrote docs/bench/levels*; docs/benchmarks.md keeps its last full run" >&2
elif [ $publish = 1 ]; then
  python3 "$root/bench/compose_report.py" --results "$out/results.md" --callgrind "$out/callgrind.md" \
    --levels "$out/levels-packets.md" --levels-csv "$out/levels.csv" \
    --template "$root/bench/benchmarks.md.in" --output "$root/docs/benchmarks.md" --commit "$commit" \
    --run-note "The comparison took $elapsed s; the 1-minute load average was $load_before before it and $load_after after it."
  echo "wrote docs/benchmarks.md and docs/bench/" >&2
else
  echo "wrote $out" >&2
fi
