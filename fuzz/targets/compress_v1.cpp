// compress_v1.cpp - fuzz target: version 1 Compress under a hostile host
//
// Input: byte 0 tableLog (10 + b % 6); byte 1 windowLog (4 + b % 12); bytes
// 2..3 maxPacket; byte 4 flags (bit 0: start near 2^32); bytes 5..8 the seed
// of the run's choices; the rest fills the ring (repeated as needed).
//
// Each step either appends input within the contract or moves writePos to
// leave more than `size` pending (up to any 32-bit amount), and picks any
// capacity from 0 to 65535.  Every packet ends at a guarded page, the block
// is guarded on both sides, and after every call: `length` at most the
// smaller of capacity and 32769; capacity below 2 writes and consumes
// nothing; readPos and limitPos advance together by at most what was pending;
// a stored packet carries exactly the bytes consumed; and every packet
// expands in a decoder with a 2^15 ring to exactly as many bytes as it
// consumed.  While the host has kept the contract the decoder's bytes must
// equal the encoder's input.
#include <algorithm>
#include <cstring>

#include "fuzz_support.h"

using namespace nuvreduc::fuzz;

namespace {

constexpr uint32_t kDecoderWindowLog = 15;
constexpr uint32_t kLargestCapacity = NUVREDUC_V1_MAX_CAPACITY;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GuardedBuffer encoderBuffer;
    static GuardedBuffer decoderBuffer;
    static GuardedBuffer packetBuffer;
    const ReducerProcs& procs = Procs();
    ByteReader in(data, size);
    const uint32_t tableLog = 10 + in.Byte() % 6;
    const uint32_t windowLog = 4 + in.Byte() % 12;
    const uint32_t maxPacket = in.Word();
    const uint8_t flags = in.Byte();
    Prng prng(in.Dword());
    size_t fillLength = 0;
    const uint8_t* fill = in.Bytes(in.Remaining(), &fillLength);

    RingWindow encoder{};
    uint8_t* encoderBlock = encoderBuffer.PlaceZeroed(procs.QueryEncoderSize(REDUCER_V1, tableLog, windowLog));
    procs.InitEncoder(REDUCER_V1, &encoder, tableLog, windowLog, encoderBlock, maxPacket);
    RingWindow decoder{};
    procs.InitDecoder(REDUCER_V1, &decoder, kDecoderWindowLog,
                      decoderBuffer.PlaceZeroed(procs.QueryDecoderSize(REDUCER_V1, kDecoderWindowLog)), 0);
    const uint32_t start = (flags & 1) ? kNearWrap + prng.InRange(0, 1u << 16) : 0;
    MoveWindowTo(encoder, start);
    const FixedFields fixed = FixedFieldsOf(encoder);
    size_t fillPos = 0;
    bool hostKeptContract = true;

    const uint32_t steps = prng.InRange(1, 12);
    for (uint32_t step = 0; step < steps; ++step) {
        const uint32_t pending = encoder.writePos - encoder.readPos;
        if (prng.InRange(0, 7) != 0) {
            const uint32_t room = std::min(encoder.limitPos - encoder.writePos, encoder.size - pending);
            const uint32_t feed = prng.Skewed(0, room);
            FeedFromFill(encoder, feed, fill, fillLength, &fillPos);
        } else {
            const uint32_t kind = prng.InRange(0, 2);
            const uint32_t extra = kind == 0 ? prng.InRange(1, encoder.size)
                                 : kind == 1 ? prng.InRange(encoder.size, 8 * encoder.size)
                                             : static_cast<uint32_t>(prng.Next());
            encoder.writePos = encoder.readPos + std::max(encoder.size + 1, extra);
            hostKeptContract = false;
        }

        const uint32_t capacity = prng.InRange(0, 3) == 0 ? prng.InRange(0, 65535) : prng.Skewed(0, 40000);
        uint8_t* out = packetBuffer.Place(capacity);
        PacketBuffer packet{{0, 0, 0}, out, static_cast<uint16_t>(capacity), 0xFFFF};
        const RingWindow before = encoder;
        procs.Compress(REDUCER_V1, &encoder, &packet);
        CheckFixedFields(fixed, encoder, "Compress");
        encoderBuffer.CheckFront("Compress");
        const uint32_t consumed = encoder.readPos - before.readPos;
        const uint32_t inRing = before.writePos - before.readPos;
        NUVREDUC_FUZZ_CHECK(encoder.writePos == before.writePos && encoder.limitPos - before.limitPos == consumed &&
                                consumed <= inRing,
                            "positions after Compress: %u of %u consumed", consumed, inRing);
        NUVREDUC_FUZZ_CHECK(packet.length <= std::min(capacity, kLargestCapacity), "length %u for capacity %u",
                            packet.length, capacity);
        if (capacity < 2) {
            NUVREDUC_FUZZ_CHECK(packet.length == 0 && consumed == 0, "capacity %u wrote or consumed", capacity);
            continue;
        }
        NUVREDUC_FUZZ_CHECK(packet.length >= 2, "a packet of %u bytes", packet.length);
        const uint32_t header = out[0] | out[1] << 8;
        if (header & 0x8000) {
            NUVREDUC_FUZZ_CHECK(packet.length == 0xFFFF - header + 2 && consumed == 0xFFFF - header,
                                "stored packet of %u bytes for %u consumed", packet.length, consumed);
        }

        const uint32_t decoderWritePos = decoder.writePos;
        const uint8_t* end = procs.Expand(REDUCER_V1, out, packet.length, &decoder);
        NUVREDUC_FUZZ_CHECK(end != nullptr, "the decoder refused a packet of the encoder");
        NUVREDUC_FUZZ_CHECK(decoder.writePos - decoderWritePos == consumed, "the packet expanded to %u bytes, not %u",
                            decoder.writePos - decoderWritePos, consumed);
        Spans spans{};
        TakeAndCheck(procs, decoder, &spans);
        if (!hostKeptContract) continue;
        CheckRestored(spans, encoder, before.readPos);
    }
    return 0;
}
