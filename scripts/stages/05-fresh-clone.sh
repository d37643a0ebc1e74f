#!/usr/bin/env bash
# The README's first command on a fresh machine: scripts/demo.sh in a fresh
# clone of this tree, inside a mount namespace that hides the headers, CMake
# and pkg-config package files, jars and sources of every installed package
# that neither the fresh image (scripts/packages/fresh-image.list) nor
# scripts/packages/demo.txt, with what it depends on, brings.  A package the
# demo needs and demo.txt lacks fails here, though CI has installed it.
# Then an explicit -DNUVREDUC_BUILD_TESTS=ON without GoogleTest must stop
# the configure.
set -euo pipefail
cd "$NUVREDUC_ROOT"
[ "$(id -u)" -eq 0 ] || { echo "05-fresh-clone: needs root (unshare -m, mount --bind)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$NUVREDUC_ROOT" "$work/clone"

lists=scripts/packages
demo_packages=$(sed 's/#.*//' "$lists/demo.txt")
# A name with a * in the image list stands for every package it matches.
# shellcheck disable=SC2086
{ sed 's/#.*//' "$lists/fresh-image.list" | tr -s ' \n' '\n' | while read -r name; do
    case $name in
      *'*'*) dpkg-query -W -f '${Package}\n' "$name" 2>/dev/null || true ;;
      *) echo "$name" ;;
    esac
  done
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances $demo_packages | grep '^[^ ]' | tr -d '<>' | sed 's/:.*//'
} | sort -u >"$work/kept-packages"

# What the kept packages own below the pruned folders, copied into a view
# of each folder that then covers it.
pruned=(/usr/include /usr/lib/x86_64-linux-gnu/cmake /usr/lib/x86_64-linux-gnu/pkgconfig /usr/lib/cmake
        /usr/lib/pkgconfig /usr/share/pkgconfig /usr/share/cmake /usr/share/java /usr/src)
# (by the full name with its architecture: libc6-dev:amd64 and :i386 may both be there)
dpkg-query -W -f '${binary:Package}\n' | sort -u >"$work/installed"
awk 'NR == FNR { kept[$1] = 1; next } { name = $1; sub(/:.*/, "", name) } name in kept' \
    "$work/kept-packages" "$work/installed" | while read -r package; do
  dpkg-query -L "$package" 2>/dev/null || true
done | grep -E "^($(IFS='|'; echo "${pruned[*]}"))(/|$)" | sed 's|^/||' | sort -u >"$work/kept-files"
# (a listed file may be gone: diverted, or removed by hand)
tar -C / --no-recursion --ignore-failed-read -cf - -T "$work/kept-files" 2>/dev/null |
  tar -C "$work" --one-top-level=view -xf -
hidden=$(sed 's/:.*//' "$work/installed" | sort -u | comm -23 - "$work/kept-packages" | wc -l)
echo "05-fresh-clone: hiding what $hidden installed packages put in ${pruned[*]}"

cat >"$work/inside.sh" <<'EOF'
set -euo pipefail
work=$1; shift
mount --make-rprivate /
for dir in "$@"; do
  [ -d "$dir" ] || continue
  mkdir -p "$work/view$dir"
  mount --bind "$work/view$dir" "$dir"
done
fail() { echo "05-fresh-clone: $*" >&2; exit 1; }
[ ! -e /usr/include/gtest/gtest.h ] || fail "gtest.h is visible"
cd "$work/clone"
bash scripts/demo.sh >"$work/demo.log" 2>&1 || { cat "$work/demo.log"; fail "the demo failed"; }
grep -E '^(== |v[12] |-- )' "$work/demo.log"
if cmake -S . -B "$work/tests-on" -DNUVREDUC_BUILD_TESTS=ON -DNUVREDUC_GTEST_SOURCE_DIR="$work/none" \
    >"$work/tests-on.log" 2>&1; then
  fail "-DNUVREDUC_BUILD_TESTS=ON configured without GoogleTest"
fi
grep -q 'NUVREDUC_BUILD_TESTS=ON, but GoogleTest is not found' "$work/tests-on.log" ||
  { cat "$work/tests-on.log"; fail "-DNUVREDUC_BUILD_TESTS=ON without GoogleTest: no clear message"; }
EOF
unshare -m bash "$work/inside.sh" "$work" "${pruned[@]}"
echo "05-fresh-clone: the demo passes in a fresh clone with only the fresh image and demo.txt"
