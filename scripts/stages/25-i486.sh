#!/usr/bin/env bash
# The 80486 baseline of the i386 module file: NUVREDUC.so and a freestanding
# program of the module's objects built for 32-bit x86, every instruction of
# both audited against the 80486 (scripts/check_i486.sh), and the program
# run under `qemu-i386 -cpu 486`: every golden stream must give its committed
# digest on an emulated 486.  The DLL gets the same audit in 40-win32.
set -euo pipefail
cd "$NUVREDUC_ROOT"
build=build-i486
cmake -S tests/i486 -B "$build" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON \
  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_SHARED_LINKER_FLAGS=-m32 \
  -DCMAKE_MODULE_LINKER_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 >/dev/null
cmake --build "$build" -j "$NUVREDUC_JOBS" --target NUVREDUC nuvreduc_golden_486
bash scripts/check_module_file.sh "$build/nuvreduc/src/NUVREDUC.so"
bash scripts/check_i486.sh "$build/nuvreduc/src/NUVREDUC.so" "$build/nuvreduc_golden_486"
timeout 600 qemu-i386 -cpu 486 "$build/nuvreduc_golden_486"
