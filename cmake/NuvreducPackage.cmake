# NuvreducPackage.cmake - `cpack -G DEB` (run in the build directory): the
# install components as Debian splits a library, one .deb each:
#
#   runtime  libnuvreduc1       libnuvreduc.so.1 and the module file NUVREDUC.so
#   dev      libnuvreduc-dev    headers, libnuvreduc.so, libnuvreduc.a, CMake and pkg-config files
#   tool     nuvreduc           the nuvreduc tool and its manual page
#   python   python3-nuvreduc   the Python module, for the CPython it was built for
#
# Each carries /usr/share/doc/PACKAGE/copyright (the MIT licence in Debian's
# machine-readable form) and changelog.Debian.gz; those two are installed
# only into the packages, not by a plain `cmake --install`.  The maintainer
# address is a placeholder in the documentation domain example.org: who
# distributes the packages sets NUVREDUC_PACKAGE_CONTACT to their own.
if(WIN32)
  return()
endif()

set(NUVREDUC_PACKAGE_CONTACT "NUVREDUC authors <nuvreduc-authors@example.org>" CACHE STRING
  "Maintainer of the Debian packages: name <address>")
set(NUVREDUC_DEB_RELEASE 1 CACHE STRING "Debian revision of the packages")
set(nuvreduc_deb_version ${PROJECT_VERSION}-${NUVREDUC_DEB_RELEASE})

set(nuvreduc_components runtime dev tool)
set(nuvreduc_package_runtime libnuvreduc${PROJECT_VERSION_MAJOR})
set(nuvreduc_package_dev libnuvreduc-dev)
set(nuvreduc_package_tool nuvreduc)
if(TARGET nuvreduc_python)
  list(APPEND nuvreduc_components python)
  set(nuvreduc_package_python python3-nuvreduc)
endif()

# The documents every package carries, made at configure time.
set(nuvreduc_deb_docs ${PROJECT_BINARY_DIR}/deb-docs)
string(TIMESTAMP nuvreduc_deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${nuvreduc_deb_docs}/changelog.Debian
  "nuvreduc (${nuvreduc_deb_version}) unstable; urgency=medium\n\n"
  "  * Packages of nuvreduc ${PROJECT_VERSION}, built by CPack from its source tree.\n\n"
  " -- ${NUVREDUC_PACKAGE_CONTACT}  ${nuvreduc_deb_date}\n")
execute_process(COMMAND gzip -9nf ${nuvreduc_deb_docs}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
# The licence's text without its title and copyright line, each line
# indented and each empty one a lone dot.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE nuvreduc_licence_text)
string(REGEX REPLACE "^MIT License\n+Copyright[^\n]*\n+" "" nuvreduc_licence_text "${nuvreduc_licence_text}")
string(STRIP "${nuvreduc_licence_text}" nuvreduc_licence_text)
string(REPLACE "\n\n" "\n.\n" nuvreduc_licence_text "${nuvreduc_licence_text}")
string(REPLACE "\n" "\n " nuvreduc_licence_text "${nuvreduc_licence_text}")
file(WRITE ${nuvreduc_deb_docs}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: nuvreduc\n"
  "Upstream-Contact: ${NUVREDUC_PACKAGE_CONTACT}\n\n"
  "Files: *\n"
  "Copyright: 2026-2027 the NUVREDUC authors\n"
  "License: Expat\n"
  "Comment: the MIT License\n\n"
  "License: Expat\n ${nuvreduc_licence_text}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
foreach(component ${nuvreduc_components})
  install(FILES ${nuvreduc_deb_docs}/copyright ${nuvreduc_deb_docs}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${nuvreduc_package_${component}}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# libnuvreduc1 runs ldconfig by its trigger.  CPack writes a postinst and a
# postrm that call ldconfig for any package with a shared library unless the
# package names its own; naming ones that do not exist stops that, since
# CPack adds only the control files that exist (it warns that they are
# missing).
set(nuvreduc_deb_runtime_control ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
  ${nuvreduc_deb_docs}/runtime-none/postinst ${nuvreduc_deb_docs}/runtime-none/postrm)

set(CPACK_PACKAGE_NAME nuvreduc)
set(CPACK_PACKAGE_VENDOR "the NUVREDUC authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NUVREDUC_PACKAGE_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${nuvreduc_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${NUVREDUC_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE nuvreduc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shlibs file names libnuvreduc.so.1; the module file and the Python
# module have no SONAME, so CPack says it leaves them out.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(nuvreduc_deb_about "nuvreduc compresses byte streams for links that carry small packets, with two
packet formats: version 1, a back-reference coder with explicit distances,
and version 2, a context predictor whose packets carry neither distances
nor byte values. Both keep the history of earlier packets, so small
packets of a live stream still compress well.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${nuvreduc_package_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${nuvreduc_deb_runtime_control})
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "streaming packet compression - shared library
${nuvreduc_deb_about}
.
This package holds the shared library libnuvreduc.so.${PROJECT_VERSION_MAJOR}
(the C interface, the C++ stream API and the .nuvr container) and the
module file NUVREDUC.so, the self-contained coder that a host loads
through its one export, Load.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${nuvreduc_package_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${nuvreduc_package_runtime} (= ${nuvreduc_deb_version})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "streaming packet compression - development files
${nuvreduc_deb_about}
.
This package holds the C and C++ headers, the static library, the
pkg-config file nuvreduc.pc and the CMake package (find_package(nuvreduc)).")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${nuvreduc_package_tool})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOL_DESCRIPTION "streaming packet compression - command-line tool
${nuvreduc_deb_about}
.
This package holds the nuvreduc command, which compresses files and pipes
into .nuvr files and back in the manner of gzip, tests and lists them, and
measures both formats on a file.")

if(TARGET nuvreduc_python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${nuvreduc_package_python})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built against one CPython's interface, as Debian's
  # python3:Depends expresses it.
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" nuvreduc_python_minor "${NUVREDUC_PYTHON_VERSION}")
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" nuvreduc_python_next "${nuvreduc_python_minor}")
  math(EXPR nuvreduc_python_next "${nuvreduc_python_next} + 1")
  string(REGEX REPLACE "\\.[0-9]+$" ".${nuvreduc_python_next}" nuvreduc_python_next "${nuvreduc_python_minor}")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${nuvreduc_python_minor}), python3 (<< ${nuvreduc_python_next})")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "streaming packet compression - Python 3 module
${nuvreduc_deb_about}
.
This package holds the Python 3 module nuvreduc: whole-buffer compress and
decompress, and Encoder and Decoder objects for packet streams. It carries
its own copy of the library.")
endif()
include(CPack)
