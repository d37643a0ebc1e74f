// expand_v2.cpp - fuzz target: version 2 Expand on arbitrary packets
//
// Input: byte 0 picks windowLog (4 + b % 14, so 4 to 17); byte 1 holds flags
// (bit 0: start the window at the 32-bit position in bytes 2..5).  Then
// packets until the input ends, each as one control byte (bit 0: skip
// TakePending after this packet), a 16-bit length (clipped to what is left)
// and that many packet bytes.
//
// The state block ends at a guarded page and its front is guarded too, so
// that a read or write outside the block faults or is caught; each packet
// ends at a guarded page.  After every call: base, size, mask, readPos and
// limitPos unchanged; a nullptr result leaves writePos unchanged, any other
// lies in [data, data + length] and writePos advanced by codedCount, or by
// codedCount + rawCount.  Packets whose fields up to rawCount do not fit, or
// whose codedCount is the ring size or more, must be refused.
#include <cstring>

#include "fuzz_support.h"

namespace {

using namespace nuvreduc::fuzz;

uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GuardedBuffer blockBuffer;
    static GuardedBuffer packetBuffer;
    const ReducerProcs& procs = Procs();
    ByteReader in(data, size);

    const uint32_t windowLog = 4 + in.Byte() % 14;
    const uint8_t flags = in.Byte();
    const uint32_t start = (flags & 1) ? in.Dword() : 0;

    const uint32_t blockSize = procs.QueryDecoderSize(REDUCER_V2, windowLog);
    uint8_t* block = blockBuffer.PlaceZeroed(blockSize);
    RingWindow window{};
    procs.InitDecoder(REDUCER_V2, &window, windowLog, block, 0);
    const uint32_t ringSize = uint32_t{1} << windowLog;
    NUVREDUC_FUZZ_CHECK(window.base == block + 16 && window.size == ringSize && window.mask == ringSize - 1,
                        "InitDecoder window");
    window.readPos = window.writePos = start;
    const FixedFields fixed = FixedFieldsOf(window);

    while (in.Remaining() > 0) {
        const uint8_t control = in.Byte();
        size_t length = 0;
        const uint8_t* bytes = in.Bytes(in.Word(), &length);
        const uint8_t* packet = packetBuffer.PlaceCopy(bytes, length);
        const auto packetLength = static_cast<uint32_t>(length);

        const RingWindow before = window;
        const bool started = block[0] != 0;  // V2Header.started, the block's first byte
        const uint8_t* result = procs.Expand(REDUCER_V2, packet, packetLength, &window);

        CheckFixedFields(fixed, window, "Expand");
        blockBuffer.CheckFront("Expand");
        NUVREDUC_FUZZ_CHECK(window.readPos == before.readPos && window.limitPos == before.limitPos,
                            "Expand moved readPos or limitPos");
        const uint32_t prefix = started ? 0 : 4;
        if (packetLength < prefix + 2) {
            NUVREDUC_FUZZ_CHECK(result == nullptr, "a packet without a whole codedCount was accepted");
        }
        if (result == nullptr) {
            NUVREDUC_FUZZ_CHECK(window.writePos == before.writePos, "a refused packet moved writePos");
        } else {
            NUVREDUC_FUZZ_CHECK(result >= packet + prefix + 4 && result <= packet + packetLength,
                                "result pointer outside the packet");
            const uint32_t codedCount = Le16(packet + prefix);
            NUVREDUC_FUZZ_CHECK(codedCount < ringSize, "codedCount %u of a %u-byte ring accepted", codedCount,
                                ringSize);
            const uint32_t advance = window.writePos - before.writePos;
            if (advance == codedCount) {
                // No raw bytes, or dropped: the result points just past rawCount.
                const uint32_t rawCount = Le16(result - 2);
                NUVREDUC_FUZZ_CHECK(rawCount == 0 || result + rawCount > packet + packetLength,
                                    "%u raw bytes that fit were dropped", rawCount);
            } else {
                // The result points just past the raw bytes, rawCount in front of them.
                const uint32_t rawCount = advance - codedCount;
                NUVREDUC_FUZZ_CHECK(rawCount <= 0xFFFF && result >= packet + prefix + 4 + rawCount &&
                                        Le16(result - rawCount - 2) == rawCount,
                                    "writePos advanced by %u for codedCount %u", advance, codedCount);
            }
        }
        if ((control & 1) == 0) TakeAndCheck(procs, window, nullptr);
    }
    TakeAndCheck(procs, window, nullptr);
    return 0;
}
