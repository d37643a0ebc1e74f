#!/usr/bin/env bash
# Soak: one long stream per version, encoder to decoder in memory, every byte
# checked, long enough that the 32-bit positions wrap (5 GiB; version 1's
# clock rebases tens of thousands of times on the way), and four shorter
# streams per version with other parameters that start just below 2^32.
# All ten run in parallel; on this machine the stage takes about 1.5 minutes.
#   NUVREDUC_SOAK_BYTES        length of the long streams (default 5G)
#   NUVREDUC_SOAK_SHORT_BYTES  length of the streams near the wrap (default 1G)
set -euo pipefail
cd "$NUVREDUC_ROOT"
long=${NUVREDUC_SOAK_BYTES:-5G}
short=${NUVREDUC_SOAK_SHORT_BYTES:-1G}
cmake -S . -B build-soak -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON -DNUVREDUC_BUILD_TESTS=OFF \
  -DNUVREDUC_BUILD_MODULE_FILE=OFF >/dev/null
cmake --build build-soak -j "$NUVREDUC_JOBS" --target nuvreduc_soak
soak=build-soak/fuzz/nuvreduc_soak

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
runs=()
for version in 1 2; do
  runs+=("v$version-long:--version $version --bytes $long --seed 1 --expect-wrap")
  for seed in 2 3 4 5; do
    runs+=("v$version-wrap$seed:--version $version --bytes $short --seed $seed --start-near-wrap --expect-wrap")
  done
  # A level drawn from the seed, across the wrap: the slower levels on less input.
  runs+=("v$version-level:--version $version --level 0 --bytes 64M --seed 6 --start-near-wrap")
done
pids=()
for run in "${runs[@]}"; do
  name=${run%%:*}
  # shellcheck disable=SC2086
  $soak ${run#*:} >"$logs/$name" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!runs[@]}"; do
  name=${runs[$i]%%:*}
  if wait "${pids[$i]}"; then
    grep "^soak" "$logs/$name"
  else
    echo "=== soak $name FAILED (nuvreduc_soak ${runs[$i]#*:}):"
    cat "$logs/$name"
    failed=1
  fi
done
exit $failed
