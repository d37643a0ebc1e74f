#!/usr/bin/env bash
# The libFuzzer targets (clang 14, AddressSanitizer and UBSan): each runs for
# a bounded time, all in parallel, on a scratch copy of its seed corpus, then
# replays the committed corpus.  A crash fails the stage and its input is
# printed in hex.  New corpus entries stay in the scratch folder.
#   NUVREDUC_FUZZ_SECONDS  time per target (default 60)
set -euo pipefail
cd "$NUVREDUC_ROOT"
seconds=${NUVREDUC_FUZZ_SECONDS:-60}
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVREDUC_WERROR=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DNUVREDUC_FUZZ=ON -DNUVREDUC_SANITIZE=ON -DNUVREDUC_BUILD_TESTS=OFF -DNUVREDUC_BUILD_MODULE_FILE=OFF \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
targets=$(cat build-fuzz/fuzz/fuzz_targets.txt)
cmake --build build-fuzz -j "$NUVREDUC_JOBS" --target $(for t in $targets; do echo "fuzz_$t"; done)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for t in $targets; do
  mkdir -p "$scratch/$t/corpus" "$scratch/$t/artifacts"
  cp fuzz/corpus/"$t"/* "$scratch/$t/corpus/" 2>/dev/null || true
  build-fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$scratch/$t/artifacts/" "$scratch/$t/corpus" \
    >"$scratch/$t/log" 2>&1 &
  pids+=($!)
done
failed=()
i=0
for t in $targets; do
  if ! wait "${pids[$i]}"; then failed+=("$t"); fi
  i=$((i + 1))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t/log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$scratch/$t/log" | tail -1)
  echo "fuzz_$t: ${runs:-?} runs, ${rate:-?} per second, corpus $(ls "$scratch/$t/corpus" | wc -l) entries"
done
for t in "${failed[@]}"; do
  echo "=== fuzz_$t FAILED"
  grep -v '^#' "$scratch/$t/log" | tail -60
  for crash in "$scratch/$t"/artifacts/*; do
    [ -e "$crash" ] || continue
    echo "--- $(basename "$crash") ($(stat -c %s "$crash") bytes):"
    xxd "$crash" | head -200
  done
done
[ ${#failed[@]} -eq 0 ] || exit 1

# The committed corpus, replayed once by each libFuzzer program.
for t in $targets; do
  build-fuzz/fuzz/fuzz_"$t" -runs=0 fuzz/corpus/"$t" >"$scratch/$t/replay" 2>&1 ||
    { echo "fuzz_$t: replay of fuzz/corpus/$t FAILED"; tail -40 "$scratch/$t/replay"; exit 1; }
done
echo "fuzzed ${seconds} s per target: $targets"
