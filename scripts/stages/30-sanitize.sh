#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# NUVREDUC_SANITIZE=ON links the module file normally (the sanitizer runtime
# brings the memory primitives the module otherwise provides itself) and
# skips the module-file facts test.  The tests dlopen NUVREDUC.so; that works
# because the test programs themselves are instrumented and carry the runtime.
# Warnings are not errors here: gcc's object-size warnings misfire under
# -fsanitize (for example -Wstringop-overflow on vector resizes), and the
# warning gate is the native and i386 stages.  -O1 and line tables only, as
# the sanitizers suggest: the reports keep their file and line, and the build
# takes half the time of -O2 -g.  The bindings are left out: their runtimes
# (Mono, the JVM) load the library without the sanitizer runtime first.
set -euo pipefail
cd "$NUVREDUC_ROOT"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVREDUC_WERROR=OFF -DNUVREDUC_SANITIZE=ON \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  -DNUVREDUC_BUILD_BENCH=OFF -DNUVREDUC_BUILD_PYTHON=OFF -DNUVREDUC_BUILD_DOTNET=OFF -DNUVREDUC_BUILD_JAVA=OFF \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j "$NUVREDUC_JOBS"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan -j "$NUVREDUC_JOBS" --output-on-failure --timeout 900
