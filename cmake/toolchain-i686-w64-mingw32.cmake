# toolchain-i686-w64-mingw32.cmake - cross build for the Windows CE i386 host
#
# Uses Debian's i686-w64-mingw32 cross compiler and binutils (packages
# g++-mingw-w64-i686 and binutils-mingw-w64-i686).  The win32 thread model
# variant comes first: the module uses no threads at all, and programs built
# with it need no POSIX thread DLL beside them.
#
#   cmake -S . -B build-win32 -DNUVREDUC_BUILD_TESTS=OFF \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(NUVREDUC_MINGW_TRIPLE i686-w64-mingw32)
set(NUVREDUC_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)
