#!/usr/bin/env bash
# The benchmark builds and every codec in it round-trips: nuvbench on a few
# hundred KB (a slice of two Silesia files, or of generated text and random
# bytes when the corpus is not beside the repository), at every default packet
# size, one run.  nuvbench fails when a round trip does not restore the input;
# this stage also fails when one of the module's own versions is not built.
# No timing is checked.
set -euo pipefail
cd "$NUVREDUC_ROOT"
build=build-bench-smoke
bench=$(bash bench/build.sh "$build")
work=$build/smoke
mkdir -p "$work"

slice_bytes=150000
corpus=${NUVBENCH_CORPUS:-$NUVREDUC_ROOT/../shared/corpus/silesia}
inputs=()
for name in dickens x-ray; do
  if [ -r "$corpus/$name.bz2" ]; then
    (bzip2 -dc "$corpus/$name.bz2" 2>/dev/null || true) | head -c $slice_bytes > "$work/$name"
    inputs+=("$work/$name")
  fi
done
if [ ${#inputs[@]} -eq 0 ]; then
  # head stops reading after the slice; cat may then die of SIGPIPE, which
  # pipefail would take for a failure.
  (cat include/*.h src/*/*.cpp src/*/*.h || true) | head -c $slice_bytes > "$work/text"
  head -c 50000 /dev/urandom > "$work/random"
  inputs=("$work/text" "$work/random")
fi

"$bench" --runs 1 --csv "$work/results.csv" "${inputs[@]}" > "$work/results.md" 2> "$work/log" \
  || { cat "$work/log" >&2; exit 1; }
if grep -q 'not built' "$work/results.md"; then
  echo "bench smoke: a codec of this module is not built:" >&2
  grep 'not built' "$work/results.md" >&2
  exit 1
fi
rows=$(($(wc -l < "$work/results.csv") - 1))
echo "bench smoke: $rows codec x file x packet-size round trips verified"
