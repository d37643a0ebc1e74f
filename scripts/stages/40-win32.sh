#!/usr/bin/env bash
# The Windows CE i386 module file: NUVREDUC.dll cross-built with mingw, its
# PE facts checked, every instruction audited against the 80486, the check
# program run against it under wine, and its packets compared byte for byte
# with those of the Linux module file built from the same sources.
set -euo pipefail
cd "$NUVREDUC_ROOT"
jobs=${NUVREDUC_JOBS:-$(nproc)}
cross=build-win32
native=build-win32-check

cmake -S tests/win32 -B "$cross" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$NUVREDUC_ROOT/cmake/toolchain-i686-w64-mingw32.cmake" >/dev/null
cmake --build "$cross" -j "$jobs" --target nuvreduc_module_check
bash scripts/check_dll.sh "$cross/nuvreduc/src/NUVREDUC.dll"
OBJDUMP=i686-w64-mingw32-objdump bash scripts/check_i486.sh "$cross/nuvreduc/src/NUVREDUC.dll"
cmp "$cross/nuvreduc/src/NUVREDUC.dll" "$cross/NUVREDUC.dll"  # the program loads the file as built

# Headless wine with a prefix of its own under the build directory: no
# display, no log output, no Mono or Gecko installation on first start.
export WINEPREFIX="$NUVREDUC_ROOT/$cross/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true' EXIT
rm -f "$cross/packets-win32.bin"
(cd "$cross" && timeout 300 wine nuvreduc_module_check.exe --write-packets packets-win32.bin)

cmake -S tests/win32 -B "$native" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON >/dev/null
cmake --build "$native" -j "$jobs" --target nuvreduc_module_check
"$native/nuvreduc_module_check" --compare-packets "$cross/packets-win32.bin"
