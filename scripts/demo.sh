#!/usr/bin/env bash
# demo.sh [FILE] - builds the nuvreduc tool and runs it on the bundled
# sample (or FILE): compresses it with both packet formats, decompresses,
# checks that the bytes come back, and prints sizes and speeds.
#
# On a fresh machine it installs what the build needs (scripts/packages/
# demo.txt: a compiler, CMake, the xxhash header) when run as root;
# otherwise it says which packages are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
sample=${1:-samples/sample.txt}

bash scripts/install_packages.sh demo

echo "== building (build/, Release)"
# The tool needs nothing more; the configure names the optional parts it
# skips (tests, benchmarks, Python module) and what they would need.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release | { grep -E '^-- NUVREDUC_[A-Z_]+: skipped' || true; }
cmake --build build -j "${NUVREDUC_JOBS:-$(nproc)}" --target nuvreduc >/dev/null
tool=$root/build/tools/nuvreduc

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$sample" "$work/sample"
size=$(stat -c %s "$work/sample")

now() { date +%s%N; }
echo "== $sample: $size bytes"
printf '%-8s %12s %12s %9s %14s %14s  %s\n' format original compressed ratio "compress ms" "decompress ms" check
for v in 1 2; do
  t0=$(now)
  "$tool" -q --format=v$v "$work/sample" -o "$work/sample.v$v.nuvr"
  t1=$(now)
  "$tool" -q -d "$work/sample.v$v.nuvr" -o "$work/sample.v$v"
  t2=$(now)
  cmp -s "$work/sample" "$work/sample.v$v" && check=identical || check=DIFFERENT
  "$tool" -t "$work/sample.v$v.nuvr" || check="$check, -t FAILED"
  out=$(stat -c %s "$work/sample.v$v.nuvr")
  awk -v v="v$v" -v size="$size" -v out="$out" -v c=$((t1 - t0)) -v d=$((t2 - t1)) -v check="$check" \
    'BEGIN { printf "%-8s %12d %12d %8.2f%% %14.1f %14.1f  %s\n", v, size, out, 100 * out / size, c / 1e6, d / 1e6, check }' 
  [ "$check" = identical ] || exit 1
done
echo "(file times include starting the tool and zero-filling its state, which for version 2 is sized to the file)"
echo
echo "== in-memory speeds (nuvreduc -b)"
"$tool" -b "$work/sample"
