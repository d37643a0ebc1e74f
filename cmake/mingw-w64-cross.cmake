# mingw-w64-cross.cmake - the part the Windows toolchain files share
#
# Included by cmake/toolchain-<triple>.cmake after it has set
# CMAKE_SYSTEM_PROCESSOR, NUVREDUC_MINGW_TRIPLE and NUVREDUC_MINGW_THREADS,
# the thread model of Debian's mingw compilers to prefer (win32 or posix).
set(CMAKE_SYSTEM_NAME Windows)

find_program(NUVREDUC_MINGW_CC NAMES
  ${NUVREDUC_MINGW_TRIPLE}-gcc-${NUVREDUC_MINGW_THREADS} ${NUVREDUC_MINGW_TRIPLE}-gcc REQUIRED)
find_program(NUVREDUC_MINGW_CXX NAMES
  ${NUVREDUC_MINGW_TRIPLE}-g++-${NUVREDUC_MINGW_THREADS} ${NUVREDUC_MINGW_TRIPLE}-g++ REQUIRED)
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
