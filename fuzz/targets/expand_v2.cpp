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
// limitPos unchanged; a nullptr result leaves writePos unchanged.  The same
// packet is expanded by the plain reference reader on a copy of the block:
// the refusal, the result pointer, writePos and every byte of the block
// (header, ring, rank list, prediction slots) must agree.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "reference_v2.h"

using namespace nuvreduc::fuzz;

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
    MoveWindowTo(window, start);
    const FixedFields fixed = FixedFieldsOf(window);
    std::vector<uint8_t> shadow(block, block + blockSize);
    ReferenceV2 reference(shadow.data(), windowLog);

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
        uint32_t referenceWritePos = before.writePos;
        uint32_t referenceEnd = 0;
        const bool accepted = reference.Expand(packet, packetLength, &referenceWritePos, &referenceEnd);
        NUVREDUC_FUZZ_CHECK((result != nullptr) == accepted, "accepted %d, reference %d", result != nullptr,
                            accepted);
        if (result == nullptr) {
            NUVREDUC_FUZZ_CHECK(window.writePos == before.writePos, "a refused packet moved writePos");
            // A refused packet may leave models half-updated; follow the decoder.
            std::memcpy(shadow.data(), block, blockSize);
        } else {
            NUVREDUC_FUZZ_CHECK(result == packet + referenceEnd, "result at %td, reference %u", result - packet,
                                referenceEnd);
            NUVREDUC_FUZZ_CHECK(window.writePos == referenceWritePos, "writePos advanced by %u, reference %u",
                                window.writePos - before.writePos, referenceWritePos - before.writePos);
            NUVREDUC_FUZZ_CHECK(std::memcmp(shadow.data(), block, blockSize) == 0,
                                "state block differs from the reference reader");
        }
        if ((control & 1) == 0) TakeAndCheck(procs, window, nullptr);
    }
    TakeAndCheck(procs, window, nullptr);
    return 0;
}
