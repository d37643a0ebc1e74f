// v1_harness.h - version 1 encoder and decoder streams over the loaded
// module, a token lister for coded packets, and a reference expander
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "reference_v1.h"

namespace nuvreduc::test::v1 {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex);
std::string ToHex(const Bytes& bytes);
Bytes FromText(const std::string& text);

// One token of a coded packet, as the packet's bit stream spells it.
using Token = reference::V1Token;
Token Literal(uint32_t byte);
Token MatchOf(uint32_t length, uint32_t distance);
std::string Describe(const std::vector<Token>& tokens);

// Builds coded packets field by field, lowest bit first.
class PacketWriter {
public:
    PacketWriter& Put(uint32_t value, uint32_t width);
    // A literal, or a match in the shortest length class (a short match for
    // length 2), or with `raw` in lengthRaw13 whatever the length.
    PacketWriter& PutToken(const Token& token, bool raw = false);
    Bytes Finish(uint32_t tokenCount) const;

private:
    Bytes body_;
    uint32_t bits_ = 0;
};

// The tokens of a coded packet (header bit 15 clear), as the reference
// reader reads them.
std::vector<Token> ListTokens(const Bytes& packet);

// A fresh version 1 encoder: a zero-filled block of the size the module asks
// for, with 64 guard bytes behind it, and its window.  `start` moves the
// three positions of the fresh window up by the same amount.
class V1Encoder {
public:
    V1Encoder(uint32_t tableLog, uint32_t windowLog, uint32_t maxPacket, uint32_t start = 0);
    // Appends as much of `input` from `from` on as the window takes; returns
    // the new `from`.
    size_t Write(const Bytes& input, size_t from = 0);
    void WriteAll(const Bytes& input);  // must fit
    struct Packet {
        Bytes bytes;
        uint32_t consumed;
    };
    Packet Compress(uint32_t capacity);
    RingWindow& window() { return window_; }
    uint32_t HeaderWord(uint32_t index) const;  // word of V1TableHeader, 0-based
    uint32_t EntryWord(uint32_t entry, uint32_t word) const;
    uint16_t BankFill(uint32_t bank) const;
    uint32_t tableLog() const { return tableLog_; }

private:
    uint32_t tableLog_;
    ZeroedBlock block_;
    RingWindow window_{};
    Bytes packetBuffer_;
};

// A fresh version 1 decoder window (zero-filled ring).
class V1Decoder {
public:
    explicit V1Decoder(uint32_t windowLog, uint32_t start = 0);
    const uint8_t* Expand(const Bytes& packet);
    Bytes Take() { return TakeAll(window_); }
    RingWindow& window() { return window_; }
    uint8_t* ring() { return block_.data(); }

private:
    ZeroedBlock block_;
    RingWindow window_{};
};

// Expands a packet with the reference reader into `ring` of `size` bytes at
// *writePos.  Returns the offset just past the last packet byte used, or -1
// for a refused packet.
long ReferenceExpand(const Bytes& packet, uint8_t* ring, uint32_t size, uint32_t* writePos);

// Runs `input` through an encoder and a decoder, `capacity` for every packet;
// returns the packets.  Fails the test on any difference.
struct StreamParams {
    uint32_t tableLog, encoderWindowLog, maxPacket, decoderWindowLog, capacity;
    uint32_t start = 0;
};
std::vector<Bytes> RoundTrip(const Bytes& input, const StreamParams& params);

}  // namespace nuvreduc::test::v1
