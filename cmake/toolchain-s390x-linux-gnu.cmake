# toolchain-s390x-linux-gnu.cmake - cross build for s390x Linux with clang
#
# Needs clang, libstdc++-12-dev-s390x-cross, libc6-dev-s390x-cross and
# binutils-s390x-linux-gnu (scripts/packages/cross.txt); the programs run
# under qemu-s390x from qemu-user.
#
#   cmake -S . -B build-s390x \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(NUVREDUC_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-clang.cmake)
