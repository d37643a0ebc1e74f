// round_trip.cpp - the shared loop of the round-trip fuzz targets
//
// The host side follows the contract exactly: it writes input at writePos
// only up to limitPos and the version's pending limit, picks each capacity
// within the version's range, hands every packet of `length` bytes to the
// decoder, and takes the decoder's pending bytes after every packet.  Within
// that contract every packet must restore exactly the bytes it consumed.
#include "round_trip.h"

#include <algorithm>
#include <cstring>

namespace nuvreduc::fuzz {

namespace {

// Drives one compressed stream from end to end and stops the run at the first broken promise. Each
// turn feeds some input into the encoder's ring, compresses one packet, copies that packet to a
// buffer of its own, expands it, drains the decoder and compares the drained bytes with the input.
// Both windows live across all turns, so a packet can only be expanded after every packet before
// it. The counters fed and restored track how far the input has gone in and come back out.
constexpr uint8_t kUnwrittenPattern = 0xCC;

// Masking each index lets a feed cross the ring's end, while writePos itself stays unmasked and
// may wrap at 2^32. The caller must keep count within the free room, or unread bytes are
// overwritten.
void FeedEncoder(RingWindow& window, const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) window.base[(window.writePos + i) & window.mask] = bytes[i];
    window.writePos += count;
}

}  // namespace

void RunRoundTrip(const RoundTripSetup& setup, const uint8_t* data, size_t size, Prng& prng) {
    // Static, so the mappings are reused from one input to the next; PlaceZeroed clears the state
    // blocks each time.
    static GuardedBuffer encoderBuffer;
    static GuardedBuffer decoderBuffer;
    static GuardedBuffer packetBuffer;
    static GuardedBuffer receivedBuffer;
    const ReducerProcs& procs = Procs();
    // Only the encoder side can be swapped by the setup; expanding and draining stay with Procs().
    const ReducerProcs& encoderProcs = setup.encoderProcs != nullptr ? *setup.encoderProcs : procs;
    const int32_t version = setup.version;

    const uint32_t encoderBytes = encoderProcs.QueryEncoderSize(version, setup.encoderA, setup.encoderB);
    const uint32_t decoderBytes = procs.QueryDecoderSize(version, setup.decoderWindowLog);
    NUVREDUC_FUZZ_CHECK(encoderBytes != 0 && decoderBytes != 0, "block sizes");
    RingWindow encoder{};
    RingWindow decoder{};
    encoderProcs.InitEncoder(version, &encoder, setup.encoderA, setup.encoderB, encoderBuffer.PlaceZeroed(encoderBytes),
                      setup.maxPacket);
    procs.InitDecoder(version, &decoder, setup.decoderWindowLog, decoderBuffer.PlaceZeroed(decoderBytes), 0);
    const uint32_t limit = encoder.limitPos - encoder.readPos;
    MoveWindowTo(encoder, setup.encoderStart);
    MoveWindowTo(decoder, setup.decoderStart);
    const FixedFields encoderFixed = FixedFieldsOf(encoder);
    const FixedFields decoderFixed = FixedFieldsOf(decoder);
    const uint32_t pendingLimit = std::min(limit, setup.pendingLimit);

    size_t fed = 0;
    size_t restored = 0;
    bool first = true;
    int idleCalls = 0;
    size_t lastRestored = 0;
    uint32_t callsWithoutOutput = 0;
    while (restored < size) {
        // Feeds of 0 bytes and capacities below 2 (version 1) make no
        // progress by choice; a long streak of them means a stuck stream.
        callsWithoutOutput = restored == lastRestored ? callsWithoutOutput + 1 : 0;
        lastRestored = restored;
        NUVREDUC_FUZZ_CHECK(callsWithoutOutput < 10000, "no output for 10000 calls at offset %zu", restored);
        const uint32_t pending = encoder.writePos - encoder.readPos;
        // Cannot underflow: feed never exceeds room, and Compress is checked to only lower the
        // pending count.
        const uint32_t room = pendingLimit - pending;
        const uint32_t feed =
            static_cast<uint32_t>(std::min<size_t>({prng.Skewed(0, room), room, size - fed}));
        FeedEncoder(encoder, data + fed, feed);
        fed += feed;

        const uint32_t capacity = prng.Skewed(first ? setup.firstMinCapacity : setup.minCapacity, setup.maxCapacity);
        uint8_t* out = packetBuffer.Place(capacity);
        // Place may hand back memory that still holds an earlier packet, so a byte Compress
        // counted but never wrote could otherwise look right.
        std::memset(out, kUnwrittenPattern, capacity);
        PacketBuffer packet{{0, 0, 0}, out, static_cast<uint16_t>(capacity), 0};
        const RingWindow before = encoder;
        const uint32_t result = encoderProcs.Compress(version, &encoder, &packet);
        CheckFixedFields(encoderFixed, encoder, "Compress");
        encoderBuffer.CheckFront("Compress");
        // Unsigned subtraction stays right across the wrap: readPos going from 0xFFFFFFF0 to 0x10
        // gives 32.
        const uint32_t consumed = encoder.readPos - before.readPos;
        const uint32_t inRing = before.writePos - before.readPos;
        NUVREDUC_FUZZ_CHECK(packet.length <= capacity, "length %u above capacity %u", packet.length, capacity);
        NUVREDUC_FUZZ_CHECK(encoder.writePos == before.writePos && encoder.limitPos - before.limitPos == consumed &&
                                consumed <= inRing,
                            "positions after Compress: %u of %u consumed", consumed, inRing);
        if (version != REDUCER_V1) NUVREDUC_FUZZ_CHECK(result == consumed, "result %u, consumed %u", result, consumed);
        // The version 1 header alone takes 2 bytes. Skipping the rest also leaves first set, so
        // the next call still uses firstMinCapacity.
        if (version == REDUCER_V1 && capacity < 2) {
            NUVREDUC_FUZZ_CHECK(packet.length == 0 && consumed == 0, "capacity %u wrote a packet", capacity);
            continue;
        }
        first = false;
        // With 2 bytes version 1 has room for a header only; 3 bytes can store one literal byte,
        // as header 0xFFFE and the byte.
        const bool mustProgress = version == REDUCER_V1 ? capacity >= 3 : true;
        if (inRing != 0 && mustProgress && consumed == 0) {
            // One idle call is tolerated; a second with no consumption in between fails.
            NUVREDUC_FUZZ_CHECK(++idleCalls < 2, "Compress consumed nothing of %u pending", inRing);
        }
        if (consumed != 0) idleCalls = 0;

        // Sized to packet.length, not capacity, so reading one byte past the packet hits the guard
        // page.
        const uint8_t* received = receivedBuffer.PlaceCopy(out, packet.length);
        const uint32_t decoderWritePos = decoder.writePos;
        const uint8_t* end = procs.Expand(version, received, packet.length, &decoder);
        CheckFixedFields(decoderFixed, decoder, "Expand");
        decoderBuffer.CheckFront("Expand");
        NUVREDUC_FUZZ_CHECK(end != nullptr && end >= received && end <= received + packet.length,
                            "a packet of the encoder was refused or read past its end");
        NUVREDUC_FUZZ_CHECK(decoder.writePos - decoderWritePos == consumed, "the packet expanded to %u bytes, not %u",
                            decoder.writePos - decoderWritePos, consumed);
        Spans spans{};
        const uint32_t taken = TakeAndCheck(procs, decoder, &spans);
        NUVREDUC_FUZZ_CHECK(taken == consumed, "took %u of %u", taken, consumed);
        // Output crossing the ring's end comes in two spans: 10 bytes from offset 8190 of an
        // 8192-byte ring split into 2 and 8.
        for (uint32_t i = 0; i < spans.count; ++i) {
            NUVREDUC_FUZZ_CHECK(std::memcmp(spans.start[i], data + restored, spans.length[i]) == 0,
                                "restored bytes differ at stream offset %zu", restored);
            restored += spans.length[i];
        }
    }
    NUVREDUC_FUZZ_CHECK(fed == size && encoder.writePos == encoder.readPos, "input left over");
}

}  // namespace nuvreduc::fuzz
