#!/usr/bin/env bash
# The x86_64 build with warnings as errors, and every test of it.
set -euo pipefail
cd "$NUVREDUC_ROOT"
# Tests and the Python module are demanded here, not left to be found.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON -DNUVREDUC_BUILD_TESTS=ON \
  -DNUVREDUC_BUILD_PYTHON=ON >/dev/null
cmake --build build -j "$NUVREDUC_JOBS"
ctest --test-dir build -j "$NUVREDUC_JOBS" --output-on-failure --timeout 600
