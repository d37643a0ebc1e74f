/* version.h - the library's version: the one place it is written down
 *
 * The build reads these three lines to version the shared library, its
 * SONAME (the major number), the CMake and pkg-config package files, the
 * Debian package and the tool's --version.
 *
 * MAJOR grows with every change that breaks the shared library's binary
 * interface: a C record or an installed C++ class laid out anew, a symbol
 * taken away or a call whose meaning changes; the SONAME, the symbol
 * version and the runtime package's name follow it.  MINOR grows with
 * additions, PATCH with fixes.  1.0: Encoder, Decoder and ContainerWriter
 * hold their state in a private object, StreamParams has the C record's
 * field order, and the container's errors have codes of their own. */
#ifndef NUVREDUC_VERSION_H
#define NUVREDUC_VERSION_H

#define NUVREDUC_VERSION_MAJOR 1
#define NUVREDUC_VERSION_MINOR 0
#define NUVREDUC_VERSION_PATCH 0

#define NUVREDUC_VERSION_STRINGIFY_(x) #x
#define NUVREDUC_VERSION_STRINGIFY(x) NUVREDUC_VERSION_STRINGIFY_(x)
/* "MAJOR.MINOR.PATCH" */
#define NUVREDUC_VERSION_STRING                                                        \
    NUVREDUC_VERSION_STRINGIFY(NUVREDUC_VERSION_MAJOR) "." NUVREDUC_VERSION_STRINGIFY( \
        NUVREDUC_VERSION_MINOR) "." NUVREDUC_VERSION_STRINGIFY(NUVREDUC_VERSION_PATCH)
/* One number that grows with every release: MAJOR * 10000 + MINOR * 100 + PATCH. */
#define NUVREDUC_VERSION_NUMBER \
    (NUVREDUC_VERSION_MAJOR * 10000 + NUVREDUC_VERSION_MINOR * 100 + NUVREDUC_VERSION_PATCH)

#endif /* NUVREDUC_VERSION_H */
