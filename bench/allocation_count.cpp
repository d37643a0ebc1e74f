// allocation_count.cpp - a counting replacement of the global operator new
//
// Replacing operator new in the executable replaces it for the shared
// libraries it loads too, so the working memory that a C++ codec library
// allocates per call shows up here.  The benchmark is single-threaded.
#include "allocation_count.h"

#include <stdlib.h>

#include <new>

namespace nuvbench {

namespace {
size_t allocatedBytes = 0;
}

size_t BytesAllocatedSoFar() { return allocatedBytes; }

}  // namespace nuvbench

void* operator new(size_t size) {
    nuvbench::allocatedBytes += size;
    if (void* memory = malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void* operator new[](size_t size) { return operator new(size); }

void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, size_t) noexcept { free(memory); }
void operator delete[](void* memory, size_t) noexcept { free(memory); }
