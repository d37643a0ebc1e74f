#!/usr/bin/env bash
# i386.sh - the module file on its host's architecture: nuvbench built for
# x86_64 and for i386 (-m32, against the peers' own i386 libraries of
# scripts/packages/bench-i386.txt), both run on the same core in alternating
# rounds over dickens, xml, ooffice and x-ray at P = 1000 and 4000, and the
# standings against the peers of the same class compared between the two
# architectures.  Writes docs/bench/i386.md (with its CSVs in
# docs/bench/i386/) and the i386 section of docs/benchmarks.md.
#
# usage: bash bench/i386.sh [--rounds N] [--runs N] [--core N] [--out DIR]
#   --rounds  rounds of both builds, alternating (default 5); each figure is
#             the median over the rounds of nuvbench's own median of --runs
#   --runs    nuvbench's runs per round (default 3)
#   --core    the core both builds are pinned to (default 10)
#   --out     write there instead of docs/ (for trying changes)
# Environment: NUVBENCH_BUILD (default build-bench) and NUVBENCH_BUILD_I386
# (default build-bench-i386), NUVBENCH_CORPUS as for run.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVBENCH_BUILD:-$root/build-bench}
build32=${NUVBENCH_BUILD_I386:-$root/build-bench-i386}
corpus_source=${NUVBENCH_CORPUS:-$root/../shared/corpus/silesia}
rounds=5
runs=3
core=10
out=
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: bash bench/i386.sh [--rounds N] [--runs N] [--core N] [--out DIR]" >&2; exit 2 ;;
  esac
done
publish=0
if [ -z "$out" ]; then
  out=$root/docs/bench
  publish=1
fi

bench64=$(bash "$root/bench/build.sh" "$build")
m32=(-DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_SHARED_LINKER_FLAGS=-m32
     -DCMAKE_MODULE_LINKER_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32)
cmake -S "$root" -B "$build32" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON -DNUVREDUC_BUILD_TESTS=OFF \
  -DNUVREDUC_BUILD_PYTHON=OFF "${m32[@]}" >/dev/null
cmake --build "$build32" --target nuvbench -j "${NUVREDUC_JOBS:-$(nproc)}" >&2
bench32=$build32/bench/nuvbench
[ -x "$bench32" ] || { echo "i386.sh: the i386 nuvbench was not built; install scripts/packages/bench-i386.txt" >&2; exit 1; }
file "$bench32" | grep -q 'ELF 32-bit' || { echo "i386.sh: $bench32 is not an i386 program" >&2; exit 1; }

bash "$root/bench/unpack_corpus.sh" "$corpus_source" "$build/corpus"
files=()
for name in dickens xml ooffice x-ray; do files+=("$build/corpus/$name"); done
codecs=v1-module,v2-w15-module,v2-w16-module,libdeflate-1-anchor,libdeflate-6-anchor,zstd-1-flush

csv=$out/i386
mkdir -p "$csv"
rm -f "$csv"/round-*.csv
load_before=$(cut -d' ' -f1 /proc/loadavg)
start=$SECONDS
for round in $(seq 1 "$rounds"); do
  for arch in x86_64 i386; do
    program=$bench64
    [ $arch = i386 ] && program=$bench32
    echo "round $round of $rounds, $arch" >&2
    taskset -c "$core" "$program" "${files[@]}" --codecs "$codecs" --packets 1000,4000 --runs "$runs" \
      --csv "$csv/round-$round-$arch.csv" >/dev/null
  done
done
note="$rounds rounds of both builds alternating on core $core, $runs runs each, $((SECONDS - start)) s;"
note+=" 1-minute load average $load_before before, $(cut -d' ' -f1 /proc/loadavg) after"
python3 "$root/bench/i386_report.py" --csv "$csv" --note "$note" --compiler "$(c++ --version | head -1)" \
  >"$out/i386.md"
if [ $publish = 1 ]; then
  python3 "$root/bench/i386_report.py" --splice "$out/i386.md" "$root/docs/benchmarks.md"
  echo "wrote docs/bench/i386.md and the i386 section of docs/benchmarks.md" >&2
else
  echo "wrote $out/i386.md" >&2
fi
