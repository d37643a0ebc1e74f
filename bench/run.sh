#!/usr/bin/env bash
# run.sh - the benchmark as published: builds nuvbench, unpacks the Silesia
# corpus into the build tree, runs every codec on every file and packet size,
# counts instructions with callgrind, and writes docs/benchmarks.md with its
# tables, CSV and charts in docs/bench/.
#
# usage: bash bench/run.sh [--quick] [--no-callgrind] [nuvbench options...]
#   --quick         2 MiB of each file, 3 runs; writes to BUILD/bench-quick/
#                   instead of docs/ (for trying changes, not for publishing)
#   --no-callgrind  skip the instruction counts (the last ones are kept)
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
extra=()
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    --no-callgrind) callgrind=0 ;;
    *) extra+=("$arg") ;;
  esac
done

commit=${NUVBENCH_COMMIT:-}
if [ -z "$commit" ]; then
  commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
  if ! git -C "$root" diff --quiet HEAD -- src include 2>/dev/null; then
    commit="$commit with uncommitted changes to the module"
  fi
fi

bench=$(bash "$root/bench/build.sh" "$build")
bash "$root/bench/unpack_corpus.sh" "$corpus_source" "$build/corpus"

if [ $quick = 1 ]; then
  out=$build/bench-quick
  extra=(--quick "${extra[@]}")
  callgrind=0
else
  out=$root/docs/bench
fi
mkdir -p "$out"

start=$SECONDS
load_before=$(cut -d' ' -f1 /proc/loadavg)
"$bench" --corpus "$build/corpus" --runs 7 --csv "$out/results.csv" "${extra[@]}" | tee "$out/results.md"
load_after=$(cut -d' ' -f1 /proc/loadavg)
elapsed=$((SECONDS - start))
echo "comparison: $elapsed s, load average $load_before before, $load_after after" >&2

if [ $callgrind = 1 ]; then
  bash "$root/bench/callgrind.sh" "$out"
fi
python3 "$root/bench/chart.py" "$out/results.csv" "$out"
if [ $quick = 0 ]; then
  python3 "$root/bench/compose_report.py" --results "$out/results.md" --callgrind "$out/callgrind.md" \
    --template "$root/bench/benchmarks.md.in" --output "$root/docs/benchmarks.md" --commit "$commit" \
    --run-note "The comparison took $elapsed s; the 1-minute load average was $load_before before it and $load_after after it."
  echo "wrote docs/benchmarks.md and docs/bench/" >&2
else
  echo "wrote $out" >&2
fi
