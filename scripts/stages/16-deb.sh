#!/usr/bin/env bash
# The Debian packages, from a build configured for /usr as a distribution
# configures it: cpack -G DEB makes libnuvreduc$MAJOR, libnuvreduc-dev, nuvreduc
# and python3-nuvreduc; each must hold its files, lintian must report no
# error and no warning beyond those docs/packaging.md names, and the
# unpacked tool and Python module must work as they are.
set -euo pipefail
cd "$NUVREDUC_ROOT"
build=build-deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DNUVREDUC_BUILD_TESTS=OFF -DNUVREDUC_BUILD_BENCH=OFF -DNUVREDUC_BUILD_PYTHON=ON \
  -DNUVREDUC_BUILD_DOTNET=OFF >/dev/null  # (no package holds the .NET binding)
cmake --build "$build" -j "$NUVREDUC_JOBS" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }

fail() { echo "16-deb: $*" >&2; exit 1; }
version=$(sed -n 's/^#define NUVREDUC_VERSION_\(MAJOR\|MINOR\|PATCH\) //p' include/nuvreduc/version.h | paste -sd.)
major=$(sed -n 's/^#define NUVREDUC_VERSION_MAJOR //p' include/nuvreduc/version.h)
runtime=libnuvreduc$major
arch=$(dpkg --print-architecture)
libdir=usr/lib/$(gcc -print-multiarch)
# deb_has PACKAGE PATH-PATTERN...: the package's files include each
deb_has() {
  local deb=$build/$1_$version-1_$arch.deb pattern
  [ -e "$deb" ] || fail "no package $1"
  local listing
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  shift
  for pattern in "$@"; do
    grep -qx -- "./$pattern" <<<"$listing" || fail "$(basename "$deb") lacks $pattern"
  done
}
deb_has "$runtime" "$libdir/libnuvreduc.so.$major" "$libdir/nuvreduc/NUVREDUC.so" \
  "usr/share/doc/$runtime/copyright" "usr/share/doc/$runtime/changelog.Debian.gz"
deb_has libnuvreduc-dev usr/include/nuvreduc.h usr/include/nuvreduc/capi.h usr/include/nuvreduc/stream.hpp \
  "$libdir/libnuvreduc.so" "$libdir/libnuvreduc.a" "$libdir/pkgconfig/nuvreduc.pc" \
  "$libdir/cmake/nuvreduc/nuvreducConfig.cmake"
deb_has nuvreduc usr/bin/nuvreduc usr/share/man/man1/nuvreduc.1.gz
deb_has python3-nuvreduc 'usr/lib/python3/dist-packages/nuvreduc\.cpython-.*\.so'
dpkg-deb -I "$build/${runtime}_$version-1_$arch.deb" shlibs | grep -qx "libnuvreduc $major $runtime .*" ||
  fail "$runtime has no shlibs"

# lintian: no error; a warning fails unless docs/packaging.md names it.
expected_warnings='initial-upload-closes-no-bugs|shared-library-lacks-prerequisites .*/NUVREDUC\.so\]'
lintian "$build"/*_"$version"-1_"$arch".deb >"$build/lintian.log" 2>&1 || { cat "$build/lintian.log"; fail "lintian"; }
unexpected=$(grep -E '^[EW]: ' "$build/lintian.log" | grep -v -E "^W: [^ ]+ ($expected_warnings)" || true)
[ -z "$unexpected" ] || fail "lintian: $unexpected"

# Unpacked, the tool and the Python module work as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for deb in "$build"/*_"$version"-1_"$arch".deb; do dpkg-deb -x "$deb" "$work"; done
"$work/usr/bin/nuvreduc" -V >/dev/null
python=$(sed -n 's/^NUVREDUC_PYTHON_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
PYTHONPATH=$work/usr/lib/python3/dist-packages "$python" -c \
  'import nuvreduc; assert nuvreduc.decompress(nuvreduc.compress(b"deb" * 1000)) == b"deb" * 1000'
echo "16-deb: four packages, their files and lintian check out ($(grep -c '^W: ' "$build/lintian.log") named warnings)"
