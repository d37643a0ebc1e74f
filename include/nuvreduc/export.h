/* export.h - marks the functions that the shared library exports
 *
 * ELF: the library is built with hidden visibility; what carries
 * NUVREDUC_API is its public interface.  Static builds see the same
 * declarations.
 *
 * Windows: nuvreduc.dll exports what carries NUVREDUC_API and nothing else.
 * The library's own sources are compiled with NUVREDUC_BUILDING
 * (dllexport); a program that links the static library defines
 * NUVREDUC_STATIC (the CMake target nuvreduc::nuvreduc_static does so);
 * every other user imports from the DLL. */
#ifndef NUVREDUC_EXPORT_H
#define NUVREDUC_EXPORT_H

#if defined(_WIN32)
#if defined(NUVREDUC_BUILDING)
#define NUVREDUC_API __declspec(dllexport)
#elif defined(NUVREDUC_STATIC)
#define NUVREDUC_API
#else
#define NUVREDUC_API __declspec(dllimport)
#endif
#else
#define NUVREDUC_API __attribute__((visibility("default")))
#endif

#endif /* NUVREDUC_EXPORT_H */
