// fuzz_support.cpp - guarded buffers and window checks for the fuzz targets
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "module/reducer_procs.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer through a macro, Clang through __has_feature, whose test is
// nested because a preprocessor without it could not parse the call.
#define NUVREDUC_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NUVREDUC_FUZZ_ASAN 1
#endif
#endif

#ifdef NUVREDUC_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace nuvreduc::fuzz {

// Callers end their format with an open parenthesis, which the text printed after the message
// closes: "mprotect failed (" comes out as "mprotect failed ()".
void Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("nuvreduc fuzz: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputs(")\n", stderr);
    va_end(args);
    std::fflush(stderr);
    std::abort();
}

namespace {

size_t PageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// With 4096-byte pages, 1 gives 4096, 4097 gives 8192 and 0 stays 0.
size_t RoundUpToPages(size_t bytes) {
    const size_t page = PageSize();
    return (bytes + page - 1) / page * page;
}

}  // namespace

GuardedBuffer::~GuardedBuffer() { Unmap(); }

void GuardedBuffer::Unmap() {
    if (mapping_ == nullptr) return;
#ifdef NUVREDUC_FUZZ_ASAN
    // Poison sticks to addresses, so it is lifted before they can be handed out again by a later
    // mapping.
    ASAN_UNPOISON_MEMORY_REGION(usable_, usableBytes_);
#endif
    munmap(mapping_, mappingBytes_);
    mapping_ = nullptr;
}

// Reserves everything without access and then opens only the middle, leaving one faulting page on
// each side. The size must be a whole number of pages, as Place ensures.
void GuardedBuffer::Map(size_t usable) {
    Unmap();
    const size_t page = PageSize();
    usableBytes_ = usable;
    mappingBytes_ = usable + 2 * page;
    void* mapping = mmap(nullptr, mappingBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) Fail("mmap of %zu bytes failed (", mappingBytes_);
    mapping_ = static_cast<uint8_t*>(mapping);
    usable_ = mapping_ + page;
    if (mprotect(usable_, usableBytes_, PROT_READ | PROT_WRITE) != 0) Fail("mprotect failed (");
}

// The buffer ends exactly where the rear guard page begins, so reading or writing one byte past it
// faults. If size plus kMinFrontGuard fits one 4096-byte page, a size of 100 starts at offset
// 3996. The mapping is reused while the page count stays the same, so old contents may show
// through and earlier pointers must be dropped.
uint8_t* GuardedBuffer::Place(size_t size) {
    const size_t usable = RoundUpToPages(size + kMinFrontGuard);
    if (mapping_ == nullptr || usable != usableBytes_) Map(usable);
    data_ = usable_ + usableBytes_ - size;
    size_ = size;
    const size_t front = static_cast<size_t>(data_ - usable_);
#ifdef NUVREDUC_FUZZ_ASAN
    ASAN_UNPOISON_MEMORY_REGION(usable_, usableBytes_);
    ASAN_POISON_MEMORY_REGION(usable_, front);
#else
    std::memset(usable_, kGuardPattern, front);
#endif
    return data_;
}

uint8_t* GuardedBuffer::PlaceZeroed(size_t size) {
    uint8_t* data = Place(size);
    std::memset(data, 0, size);
    return data;
}

const uint8_t* GuardedBuffer::PlaceCopy(const uint8_t* source, size_t size) {
    uint8_t* data = Place(size);
    // memcpy must not be given a null source even for zero bytes.
    if (size != 0) std::memcpy(data, source, size);
    return data;
}

void GuardedBuffer::CheckFront(const char* what) const {
#ifndef NUVREDUC_FUZZ_ASAN
    // Scanning upwards finds the altered byte farthest from the buffer first, so the number
    // reported is the reach of the underrun, not how many bytes changed.
    for (const uint8_t* p = usable_; p < data_; ++p) {
        if (*p != kGuardPattern) {
            Fail("%s wrote %td bytes in front of its buffer (", what, data_ - p);
        }
    }
#else
    (void)what;
#endif
}

FixedFields FixedFieldsOf(const RingWindow& window) { return {window.base, window.size, window.mask}; }

// Pending and free amounts are differences and survive the shift, even across 2^32. Ring contents
// stay put, so bytes already pending are still found only if start & mask is zero.
void MoveWindowTo(RingWindow& window, uint32_t start) {
    window.readPos += start;
    window.writePos += start;
    window.limitPos += start;
}

// fillPos carries on between calls and cycles through fill: with length 3 and fillPos 2, two bytes
// take fill[2] and fill[0]. An empty fill leaves the old ring bytes in place but still advances
// writePos.
void FeedFromFill(RingWindow& encoder, uint32_t count, const uint8_t* fill, size_t fillLength, size_t* fillPos) {
    for (uint32_t i = 0; i < count && fillLength != 0; ++i)
        encoder.base[(encoder.writePos + i) & encoder.mask] = fill[(*fillPos)++ % fillLength];
    encoder.writePos += count;
}

// Reads the expected bytes from the encoder's ring, so it must run before new input overwrites
// them.
void CheckRestored(const Spans& spans, const RingWindow& encoder, uint32_t from) {
    uint32_t offset = 0;
    for (uint32_t i = 0; i < spans.count; ++i) {
        for (uint32_t k = 0; k < spans.length[i]; ++k, ++offset) {
            NUVREDUC_FUZZ_CHECK(spans.start[i][k] == encoder.base[(from + offset) & encoder.mask],
                                "restored byte %u of the packet differs", offset);
        }
    }
}

void CheckFixedFields(const FixedFields& expected, const RingWindow& window, const char* after) {
    NUVREDUC_FUZZ_CHECK(window.base == expected.base && window.size == expected.size &&
                            window.mask == expected.mask,
                        "base, size or mask changed by %s", after);
}

// Compares the window with a copy taken before the call. With size 1024, readPos 1000 and writePos
// 1100, 100 bytes are pending; only 24 fit before the ring's end, so two spans are needed, and
// limitPos must rise by 100.
uint32_t TakeAndCheck(const ReducerProcs& procs, RingWindow& window, Spans* spans) {
    const RingWindow before = window;
    Spans local{};
    Spans& s = spans != nullptr ? *spans : local;
    s = Spans{};
    s.count = procs.TakePending(&window, s.start, s.length);
    CheckFixedFields(FixedFieldsOf(before), window, "TakePending");
    const uint32_t pending = before.writePos - before.readPos;
    // An overrun is expected to be dropped by pulling writePos back to readPos, and returns 0 just
    // like an empty window.
    if (pending == 0 || pending > before.size) {
        NUVREDUC_FUZZ_CHECK(s.count == 0, "%u spans for %u pending", s.count, pending);
        NUVREDUC_FUZZ_CHECK(window.readPos == before.readPos && window.limitPos == before.limitPos &&
                                window.writePos == before.readPos,
                            "positions after an empty or overrun TakePending");
        return 0;
    }
    NUVREDUC_FUZZ_CHECK(s.count == 1 || s.count == 2, "%u spans for %u pending", s.count, pending);
    uint32_t total = 0;
    for (uint32_t i = 0; i < s.count; ++i) {
        NUVREDUC_FUZZ_CHECK(s.start[i] >= window.base && s.length[i] <= window.size &&
                                s.start[i] + s.length[i] <= window.base + window.size,
                            "span %u outside the ring", i);
        total += s.length[i];
    }
    NUVREDUC_FUZZ_CHECK(total == pending, "spans hold %u of %u pending bytes", total, pending);
    NUVREDUC_FUZZ_CHECK(s.start[0] == window.base + (before.readPos & before.mask), "first span start");
    NUVREDUC_FUZZ_CHECK(window.readPos == before.writePos && window.writePos == before.writePos &&
                            window.limitPos == before.limitPos + pending,
                        "positions after TakePending");
    NUVREDUC_FUZZ_CHECK(window.writePos - window.readPos <= window.size, "pending above size");
    return total;
}

const ReducerProcs& Procs() { return module::TheReducerProcs(); }

}  // namespace nuvreduc::fuzz
