/* export.h - marks the functions that the shared library exports
 *
 * The library is built with hidden visibility; what carries NUVREDUC_API is
 * its public interface.  Static builds see the same declarations. */
#ifndef NUVREDUC_EXPORT_H
#define NUVREDUC_EXPORT_H

#if defined(_WIN32)
#define NUVREDUC_API
#else
#define NUVREDUC_API __attribute__((visibility("default")))
#endif

#endif /* NUVREDUC_EXPORT_H */
