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
