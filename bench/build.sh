#!/usr/bin/env bash
# build.sh - configures and builds nuvbench in its own build tree (Release,
# warnings as errors, without the test suite) and prints the binary's path.
# usage: bash bench/build.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON -DNUVREDUC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target nuvbench -j "${NUVREDUC_JOBS:-$(nproc)}" >&2
if [ ! -x "$build/bench/nuvbench" ]; then
  echo "build.sh: nuvbench was not built; install the packages of scripts/packages/bench.txt" >&2
  exit 1
fi
echo "$build/bench/nuvbench"
