// compress_v2.cpp - fuzz target: version 2 Compress under a hostile host
//
// Input: byte 0 windowLog (4 + b % 14, so 4 to 17); bytes 1..2 maxPacket;
// byte 3 flags (bit 0: start near 2^32); bytes 4..7 the seed of the run's
// choices; the rest fills the ring (repeated as needed).
//
// Each step either appends input within the contract or moves writePos past
// limitPos (and past 65535 pending, where the ring is that large), and picks
// any capacity from 0 to 65535.  Every packet ends at a guarded page, the
// block is guarded on both sides, and after every call: `length` at most
// capacity; a capacity below 6 (10 for the first packet) writes no byte and
// consumes nothing; the result equals the advance of readPos and of
// limitPos, which is at most the smallest of pending, limitPos - readPos and
// 65535.  While the host has kept the contract, every packet expands in a
// decoder of the same windowLog to exactly the bytes consumed.
#include <algorithm>
#include <cstring>

#include "fuzz_support.h"

using namespace nuvreduc::fuzz;

namespace {

constexpr uint8_t kUntouched = 0x5A;
constexpr uint32_t kMostPending = 65535;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GuardedBuffer encoderBuffer;
    static GuardedBuffer decoderBuffer;
    static GuardedBuffer packetBuffer;
    const ReducerProcs& procs = Procs();
    ByteReader in(data, size);
    const uint32_t windowLog = 4 + in.Byte() % 14;
    const uint32_t maxPacket = in.Word();
    const uint8_t flags = in.Byte();
    Prng prng(in.Dword());
    size_t fillLength = 0;
    const uint8_t* fill = in.Bytes(in.Remaining(), &fillLength);

    const uint32_t blockSize = procs.QueryEncoderSize(REDUCER_V2, windowLog, 0);
    RingWindow encoder{};
    uint8_t* encoderBlock = encoderBuffer.PlaceZeroed(blockSize);
    procs.InitEncoder(REDUCER_V2, &encoder, windowLog, 0, encoderBlock, maxPacket);
    RingWindow decoder{};
    procs.InitDecoder(REDUCER_V2, &decoder, windowLog, decoderBuffer.PlaceZeroed(blockSize), 0);
    const uint32_t limit = encoder.limitPos;
    const uint32_t start = (flags & 1) ? kNearWrap + prng.InRange(0, 1u << 16) : 0;
    MoveWindowTo(encoder, start);
    MoveWindowTo(decoder, start);
    const FixedFields fixed = FixedFieldsOf(encoder);
    size_t fillPos = 0;
    bool hostKeptContract = true;
    bool started = false;

    const uint32_t steps = prng.InRange(1, 12);
    for (uint32_t step = 0; step < steps; ++step) {
        const uint32_t pending = encoder.writePos - encoder.readPos;
        if (prng.InRange(0, 7) != 0) {
            const uint32_t room = std::min(encoder.limitPos - encoder.writePos, kMostPending - std::min(pending, kMostPending));
            const uint32_t feed = prng.Skewed(0, room);
            FeedFromFill(encoder, feed, fill, fillLength, &fillPos);
        } else {
            const uint32_t kind = prng.InRange(0, 2);
            const uint32_t beyond = kind == 0 ? limit + prng.InRange(1, encoder.size)
                                  : kind == 1 ? kMostPending + prng.InRange(1, 4 * encoder.size)
                                              : static_cast<uint32_t>(prng.Next());
            encoder.writePos = encoder.readPos + std::max(limit + 1, beyond);
            hostKeptContract = false;
        }

        const uint32_t minimum = started ? 6 : 10;
        const uint32_t capacity = prng.InRange(0, 3) == 0 ? prng.InRange(0, 65535)
                                  : prng.InRange(0, 3) == 0 ? prng.InRange(0, minimum)
                                                            : prng.Skewed(0, 40000);
        uint8_t* out = packetBuffer.Place(capacity);
        std::memset(out, kUntouched, capacity);
        PacketBuffer packet{{0, 0, 0}, out, static_cast<uint16_t>(capacity), 0xFFFF};
        const RingWindow before = encoder;
        const uint32_t result = procs.Compress(REDUCER_V2, &encoder, &packet);
        CheckFixedFields(fixed, encoder, "Compress");
        encoderBuffer.CheckFront("Compress");
        const uint32_t consumed = encoder.readPos - before.readPos;
        const uint32_t inRing = before.writePos - before.readPos;
        NUVREDUC_FUZZ_CHECK(result == consumed, "result %u, consumed %u", result, consumed);
        NUVREDUC_FUZZ_CHECK(encoder.writePos == before.writePos && encoder.limitPos - before.limitPos == consumed,
                            "positions after Compress");
        NUVREDUC_FUZZ_CHECK(consumed <= std::min({inRing, limit, kMostPending}),
                            "consumed %u of %u pending with limit %u", consumed, inRing, limit);
        NUVREDUC_FUZZ_CHECK(packet.length <= capacity, "length %u above capacity %u", packet.length, capacity);
        if (capacity < minimum) {
            NUVREDUC_FUZZ_CHECK(packet.length == 0 && consumed == 0, "capacity %u: length %u, consumed %u", capacity,
                                packet.length, consumed);
            for (uint32_t i = 0; i < capacity; ++i) {
                NUVREDUC_FUZZ_CHECK(out[i] == kUntouched, "capacity %u: byte %u written", capacity, i);
            }
            continue;
        }
        started = true;
        if (!hostKeptContract) continue;

        const uint32_t decoderWritePos = decoder.writePos;
        const uint8_t* end = procs.Expand(REDUCER_V2, out, packet.length, &decoder);
        NUVREDUC_FUZZ_CHECK(end != nullptr && end <= out + packet.length, "the decoder refused a packet of the encoder");
        NUVREDUC_FUZZ_CHECK(decoder.writePos - decoderWritePos == consumed, "the packet expanded to %u bytes, not %u",
                            decoder.writePos - decoderWritePos, consumed);
        Spans spans{};
        TakeAndCheck(procs, decoder, &spans);
        CheckRestored(spans, encoder, before.readPos);
    }
    return 0;
}
