# linux-cross-clang.cmake - the part the Linux cross toolchain files share
#
# Included by cmake/toolchain-<triple>.cmake after it has set
# CMAKE_SYSTEM_PROCESSOR and NUVREDUC_CROSS_TRIPLE.  clang compiles for the
# triple against Debian's cross libraries (libc6-dev-<arch>-cross,
# libstdc++-12-dev-<arch>-cross) and links with binutils-<triple>; all of
# them live in /usr/<triple> and /usr/lib/gcc-cross/<triple> and install
# beside g++-multilib, unlike Debian's gcc cross compilers.
#
# Programs run under qemu-user (package qemu-user) with the target's loader
# and libraries from /usr/<triple>: CMake uses the emulator for
# gtest_discover_tests and ctest runs every test program through it.
set(CMAKE_SYSTEM_NAME Linux)

find_program(NUVREDUC_CROSS_CC NAMES clang-14 clang REQUIRED)
find_program(NUVREDUC_CROSS_CXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${NUVREDUC_CROSS_CC})
set(CMAKE_CXX_COMPILER ${NUVREDUC_CROSS_CXX})
set(CMAKE_C_COMPILER_TARGET ${NUVREDUC_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${NUVREDUC_CROSS_TRIPLE})

# Headers of the target only.  Without a sysroot clang appends the build
# machine's /usr/local/include and /usr/include to the search list; with the
# cross folder as the sysroot of compilation it searches /usr/<triple>/include
# alone, and --gcc-toolchain keeps it finding libstdc++ in gcc-cross.  The
# link keeps clang's own search: Debian's libc.so scripts name absolute
# paths in /usr/<triple>, which a sysroot would prefix a second time.
set(NUVREDUC_CROSS_ROOT /usr/${NUVREDUC_CROSS_TRIPLE})
set(CMAKE_SYSROOT_COMPILE ${NUVREDUC_CROSS_ROOT})
set(CMAKE_C_FLAGS_INIT "--gcc-toolchain=/usr")
set(CMAKE_CXX_FLAGS_INIT "--gcc-toolchain=/usr")

set(CMAKE_FIND_ROOT_PATH ${NUVREDUC_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(NUVREDUC_CROSS_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR})
if(NUVREDUC_CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NUVREDUC_CROSS_QEMU} -L ${NUVREDUC_CROSS_ROOT})
endif()
