# toolchain-i686-w64-mingw32.cmake - cross build for the Windows CE i386 host
#
# Uses Debian's i686-w64-mingw32 cross compiler and binutils (packages
# g++-mingw-w64-i686 and binutils-mingw-w64-i686).  The win32 thread model
# variant comes first: the module uses no threads at all, and programs built
# with it need no POSIX thread DLL beside them.
#
#   cmake -S . -B build-win32 -DNUVREDUC_BUILD_TESTS=OFF \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(NUVREDUC_MINGW_TRIPLE i686-w64-mingw32)
find_program(NUVREDUC_MINGW_CC NAMES ${NUVREDUC_MINGW_TRIPLE}-gcc-win32 ${NUVREDUC_MINGW_TRIPLE}-gcc REQUIRED)
find_program(NUVREDUC_MINGW_CXX NAMES ${NUVREDUC_MINGW_TRIPLE}-g++-win32 ${NUVREDUC_MINGW_TRIPLE}-g++ REQUIRED)
set(CMAKE_C_COMPILER ${NUVREDUC_MINGW_CC})
set(CMAKE_CXX_COMPILER ${NUVREDUC_MINGW_CXX})
set(CMAKE_RC_COMPILER ${NUVREDUC_MINGW_TRIPLE}-windres)

# Look for libraries and headers in the cross sysroot only, programs on the
# build machine only.
set(CMAKE_FIND_ROOT_PATH /usr/${NUVREDUC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
