// v2_harness.cpp - the version 2 test harness
#include "v2_harness.h"

#include <gtest/gtest.h>

namespace nuvreduc::test::v2 {

// Makes the calls into the loaded module for the version 2 tests and builds packets by hand. A
// side sizes its block with the encoder query in both roles, then initialises it for one. Write
// stores input in the ring, Compress turns pending input into a packet, and Expand feeds a packet
// to a decoder's window. Packet joins the counts, the words of a Bits and the raw bytes.
V2Side::V2Side(uint32_t windowLog, uint32_t maxPacket, bool encoder, int32_t version)
    : version_(version), block_(Procs().QueryEncoderSize(REDUCER_V2, windowLog, 0), 64) {
    if (encoder)
        Procs().InitEncoder(version, &window_, windowLog, 0, block_.data(), maxPacket);
    else
        Procs().InitDecoder(version, &window_, windowLog, block_.data(), 0);
}

void V2Encoder::Write(const uint8_t* bytes, size_t n) {
    RingWindow& w = window();
    // writePos runs on past the ring size and is masked for each store. Nothing here stops at
    // limitPos, which lets tests write too much on purpose.
    for (size_t i = 0; i < n; ++i) w.base[(w.writePos++) & w.mask] = bytes[i];
}

Bytes V2Encoder::Compress(uint32_t capacity, uint32_t* consumed, uint8_t fill) {
    // The 16 bytes past capacity are guards that must still hold fill after the call.
    buffer_.assign(capacity + 16, fill);
    PacketBuffer packet{};
    packet.data = buffer_.data();
    packet.capacity = static_cast<uint16_t>(capacity);
    // For capacities below 0xBEEF, a length the call leaves unset fails the check below.
    packet.length = 0xBEEF;
    const uint32_t n = Procs().Compress(version(), &window(), &packet);
    if (consumed) *consumed = n;
    EXPECT_LE(packet.length, capacity);
    for (size_t i = capacity; i < buffer_.size(); ++i) EXPECT_EQ(buffer_[i], fill) << "written past capacity";
    return Bytes(buffer_.begin(), buffer_.begin() + packet.length);
}

long V2Decoder::Expand(const uint8_t* data, uint32_t length) {
    const uint8_t* end = Procs().Expand(version(), data, length, &window());
    return end ? end - data : -1;
}

Bits& Bits::Put(uint64_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i) bits_.push_back(((value >> i) & 1) != 0);
    return *this;
}

Bytes Bits::Words() const {
    // Rounds up to whole 16-bit words: 17 bits take 4 bytes, no bits take none.
    Bytes out(2 * ((bits_.size() + 15) / 16), 0);
    for (size_t i = 0; i < bits_.size(); ++i)
        if (bits_[i]) out[i / 8] = static_cast<uint8_t>(out[i / 8] | (1 << (i % 8)));
    return out;
}

void Append16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes Packet(const uint32_t* historyLimit, uint32_t codedCount, const Bits& bits, const Bytes& raw, int32_t rawCount) {
    Bytes out;
    if (historyLimit)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(*historyLimit >> (8 * i)));
    Append16(out, codedCount);
    const Bytes words = bits.Words();
    out.insert(out.end(), words.begin(), words.end());
    // An explicit rawCount may disagree with the bytes that follow, for building malformed
    // packets.
    Append16(out, rawCount < 0 ? static_cast<uint32_t>(raw.size()) : static_cast<uint32_t>(rawCount));
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

}  // namespace nuvreduc::test::v2
