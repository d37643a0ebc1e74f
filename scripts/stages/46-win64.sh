#!/usr/bin/env bash
# Windows x64: the module file, the stream and container layers and the
# GoogleTest suite cross-built with mingw-w64 and run under 64-bit wine, and
# the packets of the x64 NUVREDUC.dll compared byte for byte with those of
# the Linux module file.
#
# Not built for Windows yet, so neither built nor run here: the nuvreduc
# tool (its file layer, tools/file_io_posix.cpp, is POSIX: open flags, fchmod,
# SIGHUP), and the two programs that load module files with dlopen
# themselves, examples/host_example.c and tests/host/module_host_test.cpp.
# The module-file facts test checks ELF files; the x64 DLL's facts are
# checked here instead.
set -euo pipefail
cd "$NUVREDUC_ROOT"
jobs=${NUVREDUC_JOBS:-$(nproc)}
cross=build-win64
posix_only='nuvreduc|host_example|module_host_test'

cmake -S . -B "$cross" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$NUVREDUC_ROOT/cmake/toolchain-x86_64-w64-mingw32.cmake" >/dev/null
# The module file, the check program and the test programs with the fake
# modules they load; the libraries follow as their dependencies.
targets=$(cmake --build "$cross" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p' \
  | grep -xE '.*_test|fake_.*|NUVREDUC|nuvreduc_module_check' | grep -vxE "$posix_only")

# Headless wine with a prefix of its own under the build directory; it is
# also the emulator with which the build lists the GoogleTest cases.  The
# wine server and its helper processes stay up for the whole stage: a server
# that is shutting down while ctest starts the next program in parallel
# fails that start now and then.  The helpers start here, away from any
# program's output, which they would otherwise hold open.
export WINEPREFIX="$NUVREDUC_ROOT/$cross/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The 64-bit loader, as in the toolchain file.
WINELOADER=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINELOADER
trap 'wineserver -k 2>/dev/null || true' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p
"$WINELOADER" wineboot --init </dev/null >/dev/null 2>&1
# shellcheck disable=SC2086
cmake --build "$cross" -j "$jobs" --target $targets

dll=$cross/src/NUVREDUC.dll
headers=$(x86_64-w64-mingw32-objdump -p "$dll")
grep -q '^Magic[[:space:]]*020b' <<<"$headers" || { echo "FAIL: $dll is not PE32+"; exit 1; }
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk '/^\t\[ *[0-9]+\]/ { print $NF }')
[ "$exports" = Load ] || { echo "FAIL: $dll exports '${exports//$'\n'/ }', expected Load alone"; exit 1; }
! grep 'DLL Name:' <<<"$headers" || { echo "FAIL: $dll imports from other DLLs"; exit 1; }
echo "ok: $dll is PE32+, exports Load alone, imports nothing"

ctest --test-dir "$cross" -j "$jobs" --output-on-failure --timeout 600 \
  -E "^(nuvreduc_cli|module_file_facts|host_example_v[12]|module_host_test.*)$"

rm -f "$cross/packets-win64.bin"
(cd "$cross/tests/win32" && timeout 300 "$WINELOADER" nuvreduc_module_check.exe --write-packets ../../packets-win64.bin)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON >/dev/null
cmake --build build -j "$jobs" --target nuvreduc_module_check >/dev/null
build/tests/win32/nuvreduc_module_check --compare-packets "$cross/packets-win64.bin"
