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

/* The constant table; never null, valid for the life of the program. */
NUVREDUC_API const ReducerProcs *nuvreduc_core_procs(void);

#ifdef __cplusplus
}
#endif

#endif /* NUVREDUC_CORE_H */
