# NuvreducOptional.cmake - the parts of the build that need more than the
# tool does.  Each is a cache entry AUTO, ON or OFF; nuvreduc_optional_missing
# turns "not found" into a note under AUTO and into an error under ON, and
# leaves the variable OFF in the calling scope so that later checks skip it.

# nuvreduc_optional(VARIABLE DESCRIPTION)
macro(nuvreduc_optional variable description)
  set(${variable} AUTO CACHE STRING "Build ${description}: AUTO (when found), ON or OFF")
  set_property(CACHE ${variable} PROPERTY STRINGS AUTO ON OFF)
endmacro()

# nuvreduc_optional_missing(VARIABLE WHAT-IS-MISSING)
macro(nuvreduc_optional_missing variable missing)
  if(${variable} STREQUAL "AUTO")
    message(STATUS "${variable}: skipped, ${missing}")
    set(${variable} OFF)
  elseif(${variable})
    message(FATAL_ERROR "${variable}=${${variable}}, but ${missing}")
  endif()
endmacro()

# GoogleTest: the packaged library (libgtest-dev) on a native build, else
# its sources (package googletest), built for the target by tests/.
set(NUVREDUC_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest's sources, built when no packaged GoogleTest fits the target")
macro(nuvreduc_find_googletest)
  set(NUVREDUC_GTEST_FROM_SOURCE OFF)
  if(NOT (CMAKE_SIZEOF_VOID_P EQUAL 4 OR CMAKE_CROSSCOMPILING))
    find_package(GTest QUIET)
  endif()
  if(NOT GTest_FOUND)
    if(EXISTS ${NUVREDUC_GTEST_SOURCE_DIR}/CMakeLists.txt)
      set(NUVREDUC_GTEST_FROM_SOURCE ON)
    else()
      nuvreduc_optional_missing(NUVREDUC_BUILD_TESTS "GoogleTest is not found: install libgtest-dev (or \
googletest for its sources in ${NUVREDUC_GTEST_SOURCE_DIR}), see scripts/packages/base.txt")
    endif()
  endif()
endmacro()
