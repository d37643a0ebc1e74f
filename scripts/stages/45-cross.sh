#!/usr/bin/env bash
# The aarch64 and the big-endian s390x builds, cross-built with clang against
# Debian's cross libraries and run under qemu-user: the whole test suite
# (the module file's facts and exact packets, the round trips, the stream and
# container tests), the tool end to end, and the tool's containers compared
# byte for byte with those of the x86_64 build, each side expanding the
# other's.  The x86_64 reference is the native stage's build.
#   NUVREDUC_CROSS_TARGETS  the targets to run (default "aarch64 s390x")
set -euo pipefail
cd "$NUVREDUC_ROOT"
jobs=${NUVREDUC_JOBS:-$(nproc)}
targets=${NUVREDUC_CROSS_TARGETS:-aarch64 s390x}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON >/dev/null
cmake --build build -j "$jobs" --target nuvreduc >/dev/null
reference=$NUVREDUC_ROOT/build/tools/nuvreduc

# Inputs for the containers (scripts/container_inputs.sh) and the sample.
inputs_dir=$NUVREDUC_ROOT/build-cross-inputs
bash scripts/container_inputs.sh "$inputs_dir" "$reference"
inputs=("$inputs_dir"/* samples/sample.txt)

cross_target() {  # cross_target ARCH: builds and checks one target
  local arch=$1 dir=$NUVREDUC_ROOT/build-$1
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON -DNUVREDUC_BUILD_BENCH=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$NUVREDUC_ROOT/cmake/toolchain-$arch-linux-gnu.cmake" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # ctest runs the test programs under the toolchain's emulator; the tool's
  # own test is a shell script, which gets a wrapper in place of the tool.
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 -E '^nuvreduc_cli$'
  local tool=$dir/nuvreduc-qemu
  printf '#!/bin/sh\nexec qemu-%s -L /usr/%s-linux-gnu %s "$@"\n' "$arch" "$arch" "$dir/tools/nuvreduc" > "$tool"
  chmod +x "$tool"
  bash tests/tools/cli_test.sh "$tool" samples/sample.txt
  bash scripts/compare_containers.sh "$dir/containers" "$reference" "$tool" "${inputs[@]}"
}

failed=()
for arch in $targets; do
  echo "--- $arch"
  start=$SECONDS
  set +e
  (set -e; cross_target "$arch")
  status=$?
  set -e
  if [ $status -eq 0 ]; then echo "--- $arch passed in $((SECONDS - start)) s"
  else echo "--- $arch FAILED after $((SECONDS - start)) s"; failed+=("$arch"); fi
done
[ ${#failed[@]} -eq 0 ] || { echo "cross targets failed: ${failed[*]}"; exit 1; }
