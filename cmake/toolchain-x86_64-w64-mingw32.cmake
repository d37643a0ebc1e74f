# toolchain-x86_64-w64-mingw32.cmake - cross build for Windows x64
#
# Uses Debian's x86_64-w64-mingw32 cross compiler and binutils (packages
# g++-mingw-w64-x86-64 and binutils-mingw-w64-x86-64).  The posix thread
# model comes first: the test suite runs streams on threads of their own,
# and gcc 12's win32 model has no std::thread.  Programs link statically, so
# that they need no runtime DLL beside them (not even the thread library's);
# they run under 64-bit wine, CMake's emulator for gtest_discover_tests and
# ctest.
#
#   cmake -S . -B build-win64 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NUVREDUC_MINGW_TRIPLE x86_64-w64-mingw32)
set(NUVREDUC_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# The 64-bit loader itself (Debian keeps it out of PATH): the plain wine
# command starts the 32-bit loader first when wine32 is installed, and its
# hand-over to a 64-bit program fails now and then under parallel starts.
find_program(NUVREDUC_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(NUVREDUC_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NUVREDUC_WINE64})
endif()
