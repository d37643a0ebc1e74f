// expand_v1.cpp - fuzz target: version 1 Expand on arbitrary packets
//
// Input: byte 0 picks windowLog (10 + b % 6); byte 1 holds flags (bit 0:
// start the window at the 32-bit position in bytes 2..5, so that positions
// wrap).  Then packets until the input ends, each as one control byte (bit 0:
// skip TakePending after this packet, letting output pile up and overrun), a
// 16-bit length (clipped to what is left) and that many packet bytes.
//
// Each packet is copied to the end of a guarded buffer and expanded, and the
// same packet is expanded by the plain reference reader
// (tests/reference/reference_v1.h): the ring, writePos, the refusal and the
// result pointer, just past the byte that holds the last bit taken, must
// agree exactly.  A refused packet changes no window word and no ring byte.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "reference_v1.h"

namespace {

using namespace nuvreduc::fuzz;
namespace reference = nuvreduc::reference;

// Packets that expand to more than this are checked for their length only,
// so that a 32767-token packet of 8191-byte matches does not stall the run.
constexpr uint64_t kReferenceLimit = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GuardedBuffer ringBuffer;
    static GuardedBuffer packetBuffer;
    const ReducerProcs& procs = Procs();
    ByteReader in(data, size);

    const uint32_t windowLog = 10 + in.Byte() % 6;
    const uint8_t flags = in.Byte();
    const uint32_t start = (flags & 1) ? in.Dword() : 0;

    const uint32_t ringSize = procs.QueryDecoderSize(REDUCER_V1, windowLog);
    uint8_t* ring = ringBuffer.PlaceZeroed(ringSize);
    RingWindow window{};
    procs.InitDecoder(REDUCER_V1, &window, windowLog, ring, 0);
    NUVREDUC_FUZZ_CHECK(window.base == ring && window.size == ringSize && window.mask == ringSize - 1,
                        "InitDecoder window");
    MoveWindowTo(window, start);
    const FixedFields fixed = FixedFieldsOf(window);

    std::vector<uint8_t> shadow(ringSize, 0);
    uint32_t shadowWritePos = start;

    while (in.Remaining() > 0) {
        const uint8_t control = in.Byte();
        size_t length = 0;
        const uint8_t* bytes = in.Bytes(in.Word(), &length);
        const uint8_t* packet = packetBuffer.PlaceCopy(bytes, length);
        const auto packetLength = static_cast<uint32_t>(length);

        const RingWindow before = window;
        const uint64_t produced = reference::OutputV1(packet, packetLength, ringSize);
        const bool refused = reference::RefusesV1(packet, packetLength, ringSize);
        const uint8_t* result = procs.Expand(REDUCER_V1, packet, packetLength, &window);

        CheckFixedFields(fixed, window, "Expand");
        ringBuffer.CheckFront("Expand");
        NUVREDUC_FUZZ_CHECK(window.readPos == before.readPos && window.limitPos == before.limitPos,
                            "Expand moved readPos or limitPos");
        NUVREDUC_FUZZ_CHECK((result == nullptr) == refused, "refusal %d, reference %d", result == nullptr,
                            refused);
        NUVREDUC_FUZZ_CHECK(result == nullptr || (result >= packet && result <= packet + packetLength),
                            "result pointer outside the packet");
        NUVREDUC_FUZZ_CHECK(window.writePos == before.writePos + static_cast<uint32_t>(produced),
                            "writePos advanced by %u, expected %llu", window.writePos - before.writePos,
                            static_cast<unsigned long long>(produced));
        if (refused || produced <= kReferenceLimit) {
            const long used = reference::ExpandV1(packet, packetLength, shadow.data(), ringSize, &shadowWritePos);
            NUVREDUC_FUZZ_CHECK(refused || result == packet + used, "Expand stopped at %ld, the reference at %ld",
                                static_cast<long>(result - packet), used);
            NUVREDUC_FUZZ_CHECK(std::memcmp(shadow.data(), ring, ringSize) == 0,
                                "ring differs from the reference reader");
        } else {
            std::memcpy(shadow.data(), ring, ringSize);
            shadowWritePos = window.writePos;
        }

        if ((control & 1) == 0) {
            TakeAndCheck(procs, window, nullptr);
            shadowWritePos = window.writePos;
        }
    }
    TakeAndCheck(procs, window, nullptr);
    return 0;
}
