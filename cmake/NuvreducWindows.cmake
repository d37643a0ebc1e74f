# NuvreducWindows.cmake - the Windows shared library, made in place of the
# ELF one by NuvreducInstall.cmake:
#
#   bin/nuvreduc.dll          the C interface, and nothing else exported
#   lib/libnuvreduc.dll.a     its import library
#   lib/libnuvreduc.a         the static library (users define NUVREDUC_STATIC)
#
# What the DLL exports is what include/nuvreduc/export.h marks dllexport:
# the library's own objects are compiled with NUVREDUC_BUILDING.  The C++
# stream API is not exported, since a C++ ABI does not cross compilers on
# Windows; C++ programs there link the static library.  The DLL carries
# the C++ runtime, libgcc and the thread library statically, so that it
# needs nothing beside it but the system's own DLLs.
foreach(objects nuvreduc_core_table_objects nuvreduc_levels_objects nuvreduc_stream_objects
    nuvreduc_container_objects nuvreduc_capi_objects)
  target_compile_definitions(${objects} PRIVATE NUVREDUC_BUILDING)
endforeach()
# In-tree programs (tools, tests, benchmarks) link the static libraries.
foreach(library nuvreduc_core nuvreduc_stream nuvreduc_container nuvreduc_capi)
  if(TARGET ${library})
    target_compile_definitions(${library} INTERFACE NUVREDUC_STATIC)
  endif()
endforeach()

# The module file's entry Load is dllexport in the core's objects, and a
# PE linker has no way to take back an export; the DLL gets the core
# compiled once more without the module entry, which the library never
# calls (it reaches the core through nuvreduc_core_procs).
get_target_property(nuvreduc_dll_core_sources nuvreduc_core_objects SOURCES)
list(FILTER nuvreduc_dll_core_sources EXCLUDE REGEX "module/module_entry\\.cpp$")
add_library(nuvreduc_dll_core_objects OBJECT ${nuvreduc_dll_core_sources})
target_include_directories(nuvreduc_dll_core_objects PRIVATE ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/src)
target_compile_options(nuvreduc_dll_core_objects PRIVATE
  $<TARGET_PROPERTY:nuvreduc_core_objects,COMPILE_OPTIONS>)
target_link_libraries(nuvreduc_dll_core_objects PRIVATE nuvreduc_warnings)
list(TRANSFORM nuvreduc_library_objects REPLACE "<TARGET_OBJECTS:nuvreduc_core_objects>"
  "<TARGET_OBJECTS:nuvreduc_dll_core_objects>")

add_library(nuvreduc_shared SHARED ${nuvreduc_library_objects})
set_target_properties(nuvreduc_shared PROPERTIES OUTPUT_NAME nuvreduc EXPORT_NAME nuvreduc
  PREFIX "" IMPORT_PREFIX lib VERSION ${PROJECT_VERSION})
target_link_options(nuvreduc_shared PRIVATE -static -Wl,--no-undefined)
