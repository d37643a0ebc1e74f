# NuvreducInstall.cmake - the installed library and everything that
# `cmake --install` and `cpack -G DEB` put on a system:
#
#   bin/nuvreduc                          the tool
#   include/nuvreduc.h, include/nuvreduc/ the public headers
#   lib/libnuvreduc.so.MAJOR, libnuvreduc.a
#     (Windows: bin/nuvreduc.dll, lib/libnuvreduc.dll.a, lib/libnuvreduc.a)
#   lib/nuvreduc/NUVREDUC.so              the module file
#   lib/cmake/nuvreduc/                   find_package(nuvreduc)
#   lib/pkgconfig/nuvreduc.pc
#   share/man/man1/nuvreduc.1.gz
#   lib/python3/dist-packages/nuvreduc*.so  (python/CMakeLists.txt)
#
# The libraries hold the core, the stream layer, the container and the C
# interface, built once as object libraries and linked here.
if(NOT TARGET nuvreduc_capi_objects)
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(NUVREDUC_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/nuvreduc)
set(NUVREDUC_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/nuvreduc)
set(nuvreduc_library_objects
  $<TARGET_OBJECTS:nuvreduc_core_objects> $<TARGET_OBJECTS:nuvreduc_core_table_objects>
  $<TARGET_OBJECTS:nuvreduc_levels_objects>
  $<TARGET_OBJECTS:nuvreduc_stream_objects> $<TARGET_OBJECTS:nuvreduc_container_objects>
  $<TARGET_OBJECTS:nuvreduc_capi_objects>)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/NuvreducWindows.cmake)
else()
  add_library(nuvreduc_shared SHARED ${nuvreduc_library_objects})
  # The shared library exports what the version script lists and nothing
  # else; its SONAME carries the major version.
  set(nuvreduc_version_script ${PROJECT_SOURCE_DIR}/cmake/libnuvreduc.map)
  set_target_properties(nuvreduc_shared PROPERTIES OUTPUT_NAME nuvreduc EXPORT_NAME nuvreduc
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} LINK_DEPENDS ${nuvreduc_version_script})
  target_link_options(nuvreduc_shared PRIVATE -Wl,--version-script=${nuvreduc_version_script}
    -Wl,--no-undefined)
endif()

add_library(nuvreduc_static STATIC ${nuvreduc_library_objects})
set_target_properties(nuvreduc_static PROPERTIES OUTPUT_NAME nuvreduc EXPORT_NAME nuvreduc_static)
if(WIN32)
  target_compile_definitions(nuvreduc_static INTERFACE NUVREDUC_STATIC)
endif()

foreach(library nuvreduc_shared nuvreduc_static)
  target_include_directories(${library} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${library} INTERFACE cxx_std_20)
endforeach()
add_library(nuvreduc::nuvreduc ALIAS nuvreduc_shared)
add_library(nuvreduc::nuvreduc_static ALIAS nuvreduc_static)

# Components, one Debian package each (NuvreducPackage.cmake): runtime, dev,
# tool, python.
install(TARGETS nuvreduc_shared nuvreduc_static EXPORT nuvreducTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/nuvreduc.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/nuvreduc DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
if(TARGET nuvreduc)
  install(TARGETS nuvreduc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()
if(TARGET NUVREDUC)
  install(TARGETS NUVREDUC LIBRARY DESTINATION ${NUVREDUC_MODULE_INSTALL_DIR} COMPONENT runtime)
endif()
# The manual page goes in compressed, as man finds it and Debian wants it.
set(nuvreduc_man_page ${PROJECT_BINARY_DIR}/man/nuvreduc.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/nuvreduc.1 ${nuvreduc_man_page} COPYONLY)
execute_process(COMMAND gzip -9nf ${nuvreduc_man_page} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${nuvreduc_man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)

install(EXPORT nuvreducTargets NAMESPACE nuvreduc:: DESTINATION ${NUVREDUC_CMAKE_INSTALL_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/nuvreducConfig.cmake.in
  ${PROJECT_BINARY_DIR}/nuvreducConfig.cmake INSTALL_DESTINATION ${NUVREDUC_CMAKE_INSTALL_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR NUVREDUC_MODULE_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/nuvreducConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/nuvreducConfig.cmake ${PROJECT_BINARY_DIR}/nuvreducConfigVersion.cmake
  DESTINATION ${NUVREDUC_CMAKE_INSTALL_DIR} COMPONENT dev)

# The .pc file finds its prefix relative to itself, so that it stays right
# under any --prefix given at install time.
file(RELATIVE_PATH NUVREDUC_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/nuvreduc.pc.in ${PROJECT_BINARY_DIR}/nuvreduc.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/nuvreduc.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

include(${CMAKE_CURRENT_LIST_DIR}/NuvreducPackage.cmake)
