#!/usr/bin/env bash
# The installed library as another project sees it: install into a fresh
# prefix, check the files and the shared library's SONAME and exports,
# build a C program through pkg-config and a CMake project through
# find_package outside the source tree and run both, run the Python
# unittest against the installed module.  (The .deb packages: stage 16.)
set -euo pipefail
cd "$NUVREDUC_ROOT"
# The build of stage 10, configured alike, so that after it only the
# install remains to do.
build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON -DNUVREDUC_BUILD_TESTS=ON \
  -DNUVREDUC_BUILD_PYTHON=ON >/dev/null
cmake --build "$build" -j "$NUVREDUC_JOBS" --target nuvreduc nuvreduc_shared nuvreduc_static NUVREDUC \
  nuvreduc_python >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "15-install: $*" >&2; exit 1; }
major=$(sed -n 's/^#define NUVREDUC_VERSION_MAJOR //p' include/nuvreduc/version.h)
for file in bin/nuvreduc include/nuvreduc.h include/nuvreduc/version.h include/nuvreduc/core.h \
    include/nuvreduc/capi.h include/nuvreduc/stream.hpp include/nuvreduc/container.hpp \
    lib/libnuvreduc.so lib/libnuvreduc.so.$major lib/libnuvreduc.a lib/nuvreduc/NUVREDUC.so \
    lib/pkgconfig/nuvreduc.pc lib/cmake/nuvreduc/nuvreducConfig.cmake share/man/man1/nuvreduc.1.gz; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
ls "$prefix"/lib/python3/dist-packages/nuvreduc*.so >/dev/null || fail "not installed: the Python module"
objdump -p "$prefix/lib/libnuvreduc.so" | grep -q "SONAME *libnuvreduc\\.so\\.$major\$" || fail "SONAME"
# Exported: the C interface, the C++ stream and container API; nothing else.
stray=$(nm -DC --defined-only "$prefix/lib/libnuvreduc.so" | awk '{ $1 = ""; $2 = ""; print }' |
        grep -v -E '^ *(nuvreduc_|nuvreduc::|typeinfo (name )?for nuvreduc::|vtable for nuvreduc::|NUVREDUC_'"$major"'$)' || true)
[ -z "$stray" ] || fail "exported beyond the public API: $stray"
"$prefix/bin/nuvreduc" -V | grep -q "^nuvreduc $(sed -n 's/^#define NUVREDUC_VERSION_\(MAJOR\|MINOR\|PATCH\) //p' \
    include/nuvreduc/version.h | paste -sd.) " || fail "the tool's --version"

# Outside the source tree, as another project would.
cp -r tests/install "$work/src"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cc -std=c11 -Wall -Wextra -Werror "$work/src/c_program.c" $(pkg-config --cflags --libs nuvreduc) \
  -Wl,-rpath,"$(pkg-config --variable=libdir nuvreduc)" -o "$work/c_program"
"$work/c_program"
cmake -S "$work/src/cmake_project" -B "$work/cmake_build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_RPATH="$prefix/lib" >/dev/null
cmake --build "$work/cmake_build" -j "$NUVREDUC_JOBS" >/dev/null
"$work/cmake_build/consumer_shared"
"$work/cmake_build/consumer_static"

# Python: the installed module, and a container that the installed tool wrote.
python=$(sed -n 's/^NUVREDUC_PYTHON_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
cp python/test_nuvreduc.py "$work/src/"
(cd "$work/src" && NUVREDUC_TOOL=$prefix/bin/nuvreduc PYTHONPATH=$prefix/lib/python3/dist-packages \
  "$python" -m unittest -q test_nuvreduc)

echo "15-install: installed tree, C and CMake consumers and Python module all check out"
