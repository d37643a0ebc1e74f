#!/usr/bin/env bash
# Windows x64: the module file, the stream and container layers, the
# GoogleTest suite and the nuvreduc tool cross-built with mingw-w64 and run
# under 64-bit wine; the packets of the x64 NUVREDUC.dll compared byte for
# byte with those of the Linux module file, and the tool's containers with
# those of the Linux tool.
#
# The library: a plain build and install of the Windows x64 configuration;
# nuvreduc.dll exports the C interface alone, and a C program linked against
# its import library round-trips both versions and a level under wine and
# writes the same containers and packets as the Linux build of the same
# program.
#
# Not built for Windows: the two programs that load module files with
# dlopen themselves, examples/host_example.c and
# tests/host/module_host_test.cpp.  The module-file facts test checks ELF
# files, and the tool's own test (tests/tools/cli_test.sh) POSIX behaviour:
# modes, owners, symbolic links, signals; the x64 DLL's facts and the
# tool's Windows behaviour are checked here instead.
set -euo pipefail
# The stage runs without address-space randomization, which every program
# it starts inherits.  The 64-bit wine loader is not position independent
# (it sits at 0x7d000000) and the kernel puts its brk heap anywhere in the
# 1 GiB above it, while wine maps the shared user data page at the fixed
# address 0x7ffe0000: in about one start in 6000 the heap covers that
# address and wine exits with status 1 before the program runs, its
# message ("failed to map the shared user data") silenced by WINEDEBUG.
# Without randomization the heap follows the loader at every start.
no_randomization=0x0040000
if (( (0x$(cat /proc/self/personality) & no_randomization) == 0 )); then
  if setarch "$(uname -m)" -R true 2>/dev/null; then exec setarch "$(uname -m)" -R bash "$0" "$@"; fi
  echo "note: setarch -R refused: wine fails to start now and then"
fi
cd "$NUVREDUC_ROOT"
jobs=${NUVREDUC_JOBS:-$(nproc)}
cross=build-win64

cmake -S . -B "$cross" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$NUVREDUC_ROOT/cmake/toolchain-x86_64-w64-mingw32.cmake" >/dev/null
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
cmake --build "$cross" -j "$jobs"

dll=$cross/src/NUVREDUC.dll
headers=$(x86_64-w64-mingw32-objdump -p "$dll")
grep -q '^Magic[[:space:]]*020b' <<<"$headers" || { echo "FAIL: $dll is not PE32+"; exit 1; }
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk '/^\t\[ *[0-9]+\]/ { print $NF }')
[ "$exports" = Load ] || { echo "FAIL: $dll exports '${exports//$'\n'/ }', expected Load alone"; exit 1; }
! grep 'DLL Name:' <<<"$headers" || { echo "FAIL: $dll imports from other DLLs"; exit 1; }
echo "ok: $dll is PE32+, exports Load alone, imports nothing"

# A program that wine fails to start fails at once with no output; such a
# start is tried again (twice at most), a test that ran and failed is not
# hidden by it since it fails the same way each time.
ctest --test-dir "$cross" -j "$jobs" --output-on-failure --timeout 600 --repeat until-pass:3 \
  -E "^(nuvreduc_cli|module_file_facts)$"

rm -f "$cross/packets-win64.bin"
(cd "$cross/tests/win32" && timeout 300 "$WINELOADER" nuvreduc_module_check.exe --write-packets ../../packets-win64.bin)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON >/dev/null
cmake --build build -j "$jobs" --target nuvreduc_module_check nuvreduc dll_consumer >/dev/null
build/tests/win32/nuvreduc_module_check --compare-packets "$cross/packets-win64.bin"

# The library as installed, and its C consumer's output against Linux's.
rm -rf "$cross/prefix" "$cross/consumer-linux" "$cross/consumer-win64"
cmake --install "$cross" --prefix "$cross/prefix" >/dev/null
for file in bin/nuvreduc.dll bin/nuvreduc.exe lib/libnuvreduc.dll.a lib/libnuvreduc.a include/nuvreduc/capi.h \
    include/nuvreduc/export.h lib/cmake/nuvreduc/nuvreducConfig.cmake lib/pkgconfig/nuvreduc.pc; do
  [ -e "$cross/prefix/$file" ] || { echo "FAIL: not installed: $file"; exit 1; }
done
library=$cross/prefix/bin/nuvreduc.dll
headers=$(x86_64-w64-mingw32-objdump -p "$library")
grep -q '^Magic[[:space:]]*020b' <<<"$headers" || { echo "FAIL: $library is not PE32+"; exit 1; }
stray=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk '/^\t\[ *[0-9]+\]/ { print $NF }' \
  | grep -v '^nuvreduc_' || true)
[ -z "$stray" ] || { echo "FAIL: $library exports beyond the C interface: ${stray//$'\n'/ }"; exit 1; }
grep -q '\[ *[0-9]*\] nuvreduc_encoder_encode$' <<<"$headers" || { echo "FAIL: $library lacks the C interface"; exit 1; }
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | grep -vxE 'kernel32\.dll|msvcrt\.dll' || true)
[ -z "$imports" ] || { echo "FAIL: $library needs more than the system's DLLs: ${imports//$'\n'/ }"; exit 1; }
echo "ok: $library is PE32+, exports the C interface alone, needs only kernel32 and msvcrt"
mkdir -p "$cross/consumer-linux" "$cross/consumer-win64"
build/tests/dll/dll_consumer samples/sample.txt "$cross/consumer-linux"
timeout 300 "$WINELOADER" "$cross/tests/dll/dll_consumer.exe" samples/sample.txt "$cross/consumer-win64"
diff -r "$cross/consumer-linux" "$cross/consumer-win64" \
  || { echo "FAIL: the DLL's containers or packets differ from the Linux library's"; exit 1; }
echo "ok: nuvreduc.dll's containers and packets equal libnuvreduc.so's ($(ls "$cross/consumer-linux" | wc -l) files)"

# The NuGet package of the .NET binding, with both native libraries.
cmake -S . -B build -DNUVREDUC_WIN64_DLL="$NUVREDUC_ROOT/$library" >/dev/null
if grep -q ' nuvreduc_nuget$' <<<"$(cmake --build build --target help)"; then
  rm -f build/bindings/dotnet/Nuvreduc.Net.*.nupkg
  cmake --build build --target nuvreduc_nuget >/dev/null
  package=$(ls build/bindings/dotnet/Nuvreduc.Net.*.nupkg)
  listing=$(python3 -m zipfile -l "$package")
  for file in lib/net40/Nuvreduc.Net.dll runtimes/linux-x64/native/libnuvreduc.so runtimes/win-x64/native/nuvreduc.dll; do
    grep -q "^$file " <<<"$listing" || { echo "FAIL: $package lacks $file"; exit 1; }
  done
  echo "ok: $package carries the assembly and both native libraries"
else
  echo "skipped: the NuGet package (no mcs or nuget; scripts/packages/bindings.txt)"
fi

# The tool under wine, through a wrapper that the checks below and the
# container comparison start like a program.
tool=$NUVREDUC_ROOT/$cross/nuvreduc-wine
printf '#!/bin/sh\nexec %s %s "$@"\n' "$WINELOADER" "$NUVREDUC_ROOT/$cross/tools/nuvreduc.exe" > "$tool"
chmod +x "$tool"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# refused WORDS COMMAND...: exit status 1 and WORDS in the message
refused() {
  local words=$1 rc=0; shift
  "$@" 2>"$work/.err" >/dev/null || rc=$?
  [ $rc -eq 1 ] && grep -q -- "$words" "$work/.err"
}
no_temporary_files() { ! compgen -G "$work/.nuvr-*" >/dev/null; }

work=$NUVREDUC_ROOT/$cross/tool-checks
rm -rf "$work"
mkdir -p "$work"
cp samples/sample.txt "$work/text"
head -c 300000 /dev/urandom > "$work/noise"
cd "$work"
for format in v1 v2; do
  for input in text noise; do
    rm -f "$input.nuvr"
    if ! { "$tool" -q --format=$format "$input" && "$tool" -q -d -c "$input.nuvr" | cmp -s - "$input"; }; then
      fail "$format $input: round trip through files"
    fi
    # shellcheck disable=SC2094 # the input is only read
    "$tool" -q --format=$format -c < "$input" | "$tool" -q -d -c | cmp -s - "$input" \
      || fail "$format $input: round trip through pipes"
    "$tool" -q -t "$input.nuvr" || fail "$format $input: -t of a good container"
  done
  # A damaged container: one byte in the middle inverted, and one cut short.
  size=$(stat -c %s text.nuvr)
  byte=$(od -An -tu1 -j $((size / 2)) -N1 text.nuvr)
  # shellcheck disable=SC2059 # the format is the byte's octal escape
  { head -c $((size / 2)) text.nuvr; printf "\\$(printf %03o $((byte ^ 255)))"
    tail -c +$((size / 2 + 2)) text.nuvr; } > damaged.nuvr
  head -c $((size / 2)) text.nuvr > short.nuvr
  for bad in damaged short; do
    cmp -s $bad.nuvr text.nuvr && fail "$format: $bad.nuvr is not damaged"
    refused "" "$tool" -q -t $bad.nuvr || fail "$format: -t passes $bad.nuvr"
    refused "" "$tool" -q -d -o $bad.out $bad.nuvr || fail "$format: -d expands $bad.nuvr"
    [ ! -e $bad.out ] || fail "$format: a failed -d leaves $bad.out"
  done
done
# An existing file is replaced only with -f.
echo old > kept
refused "already exists" "$tool" -q -o kept text || fail "-o an existing file without -f"
[ "$(cat kept)" = old ] || fail "the existing file is unchanged without -f"
refused "already exists" "$tool" -q text || fail "an existing text.nuvr without -f"
if ! { "$tool" -q -f -o kept text && "$tool" -q -d -c kept | cmp -s - text; }; then fail "-f replaces an existing file"; fi
no_temporary_files || fail "temporary files left: $(ls -A)"
# Ctrl-C (SIGINT, which wine turns into the console's Ctrl-C event) while
# the output is being written: the temporary file goes, no output appears.
{ head -c 100000 noise; sleep 20; } | "$tool" -q -o interrupted.nuvr - &
pid=$!
for _ in $(seq 100); do ! no_temporary_files && break; sleep 0.1; done
if no_temporary_files; then fail "no temporary file while writing"; fi
kill -INT $pid 2>/dev/null || true
wait $pid 2>/dev/null && fail "the interrupted tool succeeded"
if ! no_temporary_files || [ -e interrupted.nuvr ]; then fail "Ctrl-C leaves files: $(ls -A)"; fi
cd "$NUVREDUC_ROOT"
[ $failures -eq 0 ] || { echo "FAIL: $failures tool checks"; exit 1; }
echo "ok: the tool's round trips, tests, refusals and Ctrl-C"

inputs_dir=$NUVREDUC_ROOT/$cross/container-inputs
bash scripts/container_inputs.sh "$inputs_dir" build/tools/nuvreduc
bash scripts/compare_containers.sh "$cross/containers" build/tools/nuvreduc "$tool" "$inputs_dir"/* samples/sample.txt
