#!/usr/bin/env bash
# The i386 build (-m32), in which the records have the original host's exact
# layout, and every test of it.  The bindings are left out: the machine's
# Mono and JVM are 64-bit and cannot load a 32-bit library.
set -euo pipefail
cd "$NUVREDUC_ROOT"
cmake -S . -B build-i386 -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON -DNUVREDUC_BUILD_BENCH=OFF \
  -DNUVREDUC_BUILD_DOTNET=OFF -DNUVREDUC_BUILD_JAVA=OFF \
  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_SHARED_LINKER_FLAGS=-m32 \
  -DCMAKE_MODULE_LINKER_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 >/dev/null
cmake --build build-i386 -j "$NUVREDUC_JOBS"
ctest --test-dir build-i386 -j "$NUVREDUC_JOBS" --output-on-failure --timeout 600

# The 32-bit decoders have fast loops of their own, which the libFuzzer stage
# (x86_64) never runs: the replay programs of this build run inputs made from
# the committed corpora by random edits, on guarded buffers and against the
# reference readers.  A fixed seed, so a failure comes back the same way.
pids=()
for run in "expand_v1 100000" "expand_v2 200000" "roundtrip_v1 2000" "roundtrip_v2 20000"; do
  set -- $run
  build-i386/fuzz/fuzz_$1_replay --mutate "$2" --seed 20 fuzz/corpus/$1 >build-i386/mutate-$1.log 2>&1 &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for log in build-i386/mutate-*.log; do
  if grep -q "mutated inputs run" "$log"; then
    echo "$(basename "$log" .log): $(tail -1 "$log")"
  else
    echo "=== $(basename "$log" .log) FAILED"
    tail -c 20000 "$log"
  fi
done
[ $failed = 0 ]
