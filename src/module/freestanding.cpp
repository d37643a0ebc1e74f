// freestanding.cpp - the memory primitives the compiler may call, kept inside
// the module file
//
// The module file imports nothing, not even the C runtime, yet the compiler
// is free to turn struct copies and block moves into calls of memcpy, memmove
// and memset.  These definitions satisfy those calls and stay hidden, so the
// file still exports `Load` alone.  This file is built without builtins and
// without loop-idiom recognition, or the loops below would become calls of
// themselves.
#include <stddef.h>
#include <stdint.h>

namespace {
typedef uint64_t __attribute__((may_alias, aligned(1))) UnalignedWord;
}

#if defined(_WIN32)
// A PE image exports only what is marked for export: nothing to hide.
#define NUVREDUC_HIDDEN extern "C"
#else
#define NUVREDUC_HIDDEN extern "C" __attribute__((visibility("hidden")))
#endif

NUVREDUC_HIDDEN void* memcpy(void* __restrict dst, const void* __restrict src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    for (; n >= 8; n -= 8, d += 8, s += 8)
        *reinterpret_cast<UnalignedWord*>(d) = *reinterpret_cast<const UnalignedWord*>(s);
    while (n--) *d++ = *s++;
    return dst;
}

NUVREDUC_HIDDEN void* memmove(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s) >= n) return memcpy(dst, src, n);
    // Destination overlaps the source from above: copy backwards.
    while (n--) d[n] = s[n];
    return dst;
}

NUVREDUC_HIDDEN void* memset(void* dst, int value, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(value);
    for (; n >= 8; n -= 8, d += 8) *reinterpret_cast<UnalignedWord*>(d) = pattern;
    while (n--) *d++ = static_cast<unsigned char>(value);
    return dst;
}

NUVREDUC_HIDDEN int memcmp(const void* a, const void* b, size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; n; --n, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}
