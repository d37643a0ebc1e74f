/* core.h - the linked module core's table of reducer operations
 *
 * The same seven operations that a loaded module file hands out through
 * Open, taken directly from the core that is linked into this program: no
 * module file, no Load, no host services.  nuvreduc.h describes the table,
 * its argument lists and the state blocks. */
#ifndef NUVREDUC_CORE_H
#define NUVREDUC_CORE_H

#include "nuvreduc.h"
#include "nuvreduc/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The constant table of the fastest path this processor runs (see below);
 * never null, valid for the life of the program. */
NUVREDUC_API const ReducerProcs *nuvreduc_core_procs(void);

/* Paths: the linked core may hold Compress and Expand compiled for more than
 * one instruction set.  Every path writes the same packets and the same ring
 * bytes, returns the same values and refuses the same input; they differ
 * only in speed.  The portable path is the module file's own code and is
 * always there; the others exist in x86_64 builds made with dispatch (the
 * default) and run only on processors that have the instructions. */
#define NUVREDUC_CORE_PATH_PORTABLE 0
#define NUVREDUC_CORE_PATH_BMI2 1 /* x86_64 with BMI2 */
#define NUVREDUC_CORE_PATH_COUNT 2

/* The table of one path, or null where this build or this processor lacks
 * it.  For tests and measurements that force a path. */
NUVREDUC_API const ReducerProcs *nuvreduc_core_procs_for_path(int path);

/* The path whose table nuvreduc_core_procs() returns. */
NUVREDUC_API int nuvreduc_core_path(void);

/* "portable", "bmi2"; null for a number that names no path. */
NUVREDUC_API const char *nuvreduc_core_path_name(int path);

#ifdef __cplusplus
}
#endif

#endif /* NUVREDUC_CORE_H */
