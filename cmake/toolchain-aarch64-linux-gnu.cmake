# toolchain-aarch64-linux-gnu.cmake - cross build for aarch64 Linux with clang
#
# Needs clang, libstdc++-12-dev-arm64-cross, libc6-dev-arm64-cross and
# binutils-aarch64-linux-gnu (scripts/packages/cross.txt); the programs run
# under qemu-aarch64 from qemu-user.
#
#   cmake -S . -B build-aarch64 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(NUVREDUC_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-clang.cmake)
