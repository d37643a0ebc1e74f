// reducer_procs.h - the operations table and its routing by algorithm number
#pragma once

#include "nuvreduc.h"

namespace nuvreduc::module {

// The constant table that Open hands out.  Tests and tools that link the core
// statically take it from here instead of from a loaded module file.
const ReducerProcs& TheReducerProcs();

}  // namespace nuvreduc::module
