// fuzz_support.h - what every fuzz target shares: reading parameters out of
// the fuzzer's bytes, memory that traps the first access outside it, and the
// checks on a RingWindow that hold after every operation
//
// Every target is one LLVMFuzzerTestOneInput.  Built with libFuzzer it runs
// under AddressSanitizer; built plainly it is driven by replay_main.cpp over
// a corpus folder.  In both builds the buffers handed to the module end
// directly in front of an inaccessible page, so a read one byte past the end
// faults at once; under AddressSanitizer the bytes in front of a buffer are
// poisoned as well, and in the plain build they hold a pattern that is
// checked after every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "nuvreduc.h"
#include "prng.h"

namespace nuvreduc::fuzz {

// Stops the run with a message; libFuzzer and the replay driver both treat
// the abort as a crash and keep the input.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define NUVREDUC_FUZZ_CHECK(condition, ...)                                  \
    do {                                                                     \
        if (!(condition)) ::nuvreduc::fuzz::Fail("check failed: " #condition \
                                                 " (" __VA_ARGS__);          \
    } while (0)

// Hands out the fuzzer's bytes front to back; past the end every value is 0,
// so every input, however short, describes a complete run.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Word() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint32_t Dword() {
        const uint32_t low = Word();
        return low | static_cast<uint32_t>(Word()) << 16;
    }
    // A value in [low, high], from one byte (two when the range needs it).
    uint32_t InRange(uint32_t low, uint32_t high) {
        const uint32_t span = high - low + 1;
        const uint32_t raw = span <= 256 ? Byte() : Word();
        return low + raw % span;
    }
    // Up to `wanted` bytes in place; fewer at the end of the input.
    const uint8_t* Bytes(size_t wanted, size_t* got) {
        *got = wanted < Remaining() ? wanted : Remaining();
        const uint8_t* start = data_ + pos_;
        pos_ += *got;
        return start;
    }
    size_t Remaining() const { return size_ - pos_; }
    // The rest of the input, `times` times over: a round trip's stream, so
    // that short inputs still reach back into earlier packets.
    std::vector<uint8_t> RestRepeated(uint32_t times) {
        size_t length = 0;
        const uint8_t* rest = Bytes(Remaining(), &length);
        std::vector<uint8_t> stream;
        for (uint32_t i = 0; i < times; ++i) stream.insert(stream.end(), rest, rest + length);
        return stream;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A buffer of `size` bytes whose last byte is followed by an inaccessible
// page.  The bytes between the page start and the buffer ("front slack") are
// poisoned under AddressSanitizer and filled with kGuardPattern otherwise.
// The mapping is kept and reused while the requested size fits in it.
class GuardedBuffer {
public:
    static constexpr uint8_t kGuardPattern = 0xA5;
    // At least this many bytes in front of the buffer are guarded.
    static constexpr size_t kMinFrontGuard = 64;

    GuardedBuffer() = default;
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // A buffer of `size` bytes (its contents undefined), ending at the guard page.
    uint8_t* Place(size_t size);
    // A zero-filled buffer of `size` bytes.
    uint8_t* PlaceZeroed(size_t size);
    // A copy of `size` bytes at `source`.
    const uint8_t* PlaceCopy(const uint8_t* source, size_t size);

    // Fails the run when a byte of the front slack has changed (plain build).
    void CheckFront(const char* what) const;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void Map(size_t usable);
    void Unmap();

    uint8_t* mapping_ = nullptr;  // front guard page, usable pages, back guard page
    size_t mappingBytes_ = 0;
    uint8_t* usable_ = nullptr;
    size_t usableBytes_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// The fields of a window that no operation may change.
struct FixedFields {
    uint8_t* base;
    uint32_t size;
    uint32_t mask;
};
FixedFields FixedFieldsOf(const RingWindow& window);
void CheckFixedFields(const FixedFields& expected, const RingWindow& window, const char* after);

// Moves a fresh window's three positions up by `start`, keeping their
// distances, so that a run starts wherever the input asks (near 2^32 to
// wrap early).
void MoveWindowTo(RingWindow& window, uint32_t start);

// Appends `count` bytes to an encoder's ring at writePos, taken from `fill`
// in turn from *fillPos on (nothing written, writePos still advanced, when
// `fill` is empty).
void FeedFromFill(RingWindow& encoder, uint32_t count, const uint8_t* fill, size_t fillLength, size_t* fillPos);

// Calls TakePending and checks its contract: spans inside the ring, their
// total equal to the pending count, readPos and limitPos advanced by it (or
// writePos pulled back on an overrun), and at most `size` pending afterwards.
// Returns the number of bytes handed out; `spans`, when given, receives the
// spans themselves.
struct Spans {
    uint8_t* start[2];
    uint32_t length[2];
    uint32_t count;
};
uint32_t TakeAndCheck(const ReducerProcs& procs, RingWindow& window, Spans* spans);

// Checks that the spans a decoder handed out are the encoder's ring bytes
// from position `from` on.
void CheckRestored(const Spans& spans, const RingWindow& encoder, uint32_t from);

// The reducer table of the statically linked core.
const ReducerProcs& Procs();

// Positions near 2^32, so that running positions wrap early in a run.
constexpr uint32_t kNearWrap = 0xFFFFFFFFu - (1u << 20) + 1;

}  // namespace nuvreduc::fuzz
