// allocation_count.h - counts what operator new hands out, for the codecs
// whose working memory is allocated inside each call and never reported
#pragma once

#include <stddef.h>

namespace nuvbench {

// Bytes that operator new has handed out since the program started.  The
// difference around one call is the memory that call took.
size_t BytesAllocatedSoFar();

}  // namespace nuvbench
