// capi_test.cpp - the C interface: every argument checked, every stream
// error carried out as a code with a message, and output that does not fit
// held until the caller has room for it
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "nuvreduc/capi.h"

namespace {

// Drives the C interface as a caller would and checks its codes, messages, sizes and round trips.
// Messages come from a generator with a fixed seed, so repeated runs see the same input. They go
// through Encode on one side of a Pair and Expand on the other, and must come back unchanged. The
// two streams of a Pair advance together: packets have to reach the decoder in the order they were
// made, counted from the start of the stream or a reset. Tests that stop a stream therefore reset
// it or take a fresh Pair.
std::vector<uint8_t> Text(size_t n) {
    std::mt19937 rng(9);
    std::vector<uint8_t> out(n);
    // The literal has 19 characters before its terminating null, the newline at index 18 being the
    // last, so the remainder never picks the null. One draw per byte also makes a shorter message
    // a prefix of a longer one.
    for (auto& b : out) b = static_cast<uint8_t>("stream packet ring\n"[rng() % 19]);
    return out;
}

// A field left at 0 asks for its default. The order is windowLog, maxPacket, tableLog, level,
// which matters when reading the calls below: Params(1, 0, 0, 9) sets tableLog to 9 and leaves the
// two before it at their defaults.
nuvreduc_params Params(int32_t version, uint32_t windowLog = 0, uint32_t maxPacket = 0, uint32_t tableLog = 0,
                       uint32_t level = 0) {
    nuvreduc_params p{};
    p.version = version;
    p.windowLog = windowLog;
    p.maxPacket = maxPacket;
    p.tableLog = tableLog;
    p.level = level;
    return p;
}

// Packets back to back in `bytes`, with one entry in `lengths` for each. A packet's start is not
// stored: it is the sum of the lengths before it, so lengths {40, 25} put the second packet at
// offset 40.
struct Encoded {
    std::vector<uint8_t> bytes;
    std::vector<size_t> lengths;
};

// Encodes with room to spare.
Encoded Encode(nuvreduc_encoder* encoder, const std::vector<uint8_t>& message) {
    Encoded e;
    // The fixed parts matter for short messages: one byte of input gets 1002 bytes and 11 lengths.
    e.bytes.resize(message.size() * 2 + 1000);
    e.lengths.resize(message.size() + 10);
    nuvreduc_packets out{e.bytes.data(), e.bytes.size(), e.lengths.data(), e.lengths.size(), 0, 0};
    nuvreduc_error error;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and so cannot
    // stand in a function that returns one. Expand has the same limit.
    EXPECT_EQ(nuvreduc_encoder_encode(encoder, message.data(), message.size(), &out, &error), NUVREDUC_OK)
        << error.message;
    // Cut down to what was written, because tests compare these vectors whole and Expand takes one
    // packet per entry of `lengths`.
    e.bytes.resize(out.size);
    e.lengths.resize(out.count);
    return e;
}

// Feeds the packets to the decoder one call at a time and joins what they expand to. The decoder
// keeps its state between calls, so a second message can follow through the same decoder, but a
// packet left out or repeated would put it out of step with the encoder.
std::vector<uint8_t> Expand(nuvreduc_decoder* decoder, const Encoded& e) {
    std::vector<uint8_t> out;
    size_t offset = 0;
    for (size_t length : e.lengths) {
        // 64 KiB is twice the largest version 1 decoder ring (32768 bytes), which has to hold
        // whatever one packet expands to.
        std::vector<uint8_t> buffer(1 << 16);
        size_t written = 0;
        nuvreduc_error error;
        EXPECT_EQ(nuvreduc_decoder_expand(decoder, e.bytes.data() + offset, length, buffer.data(), buffer.size(),
                                          &written, &error),
                  NUVREDUC_OK)
            << error.message;
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
        offset += length;
    }
    return out;
}

// Owns an encoder and a decoder made from the same parameters, and destroys both when a test ends,
// also when an ASSERT leaves it early. It is to be used in place and not copied, since a copy
// would destroy the same two handles again. The constructor can only EXPECT, so a failed create
// leaves the test running; tests that sweep parameters assert both pointers before using them.
struct Pair {
    nuvreduc_encoder* encoder = nullptr;
    nuvreduc_decoder* decoder = nullptr;
    explicit Pair(const nuvreduc_params& params) {
        EXPECT_EQ(nuvreduc_encoder_create(&params, &encoder, nullptr), NUVREDUC_OK);
        EXPECT_EQ(nuvreduc_decoder_create(&params, &decoder, nullptr), NUVREDUC_OK);
    }
    ~Pair() {
        nuvreduc_encoder_destroy(encoder);
        nuvreduc_decoder_destroy(decoder);
    }
};

// The three messages pass through one pair in turn, so the later ones also check that both sides
// carry their state over a message's end. The last, 100000 bytes, is longer than version 2's
// 65536-byte ring and version 1's 32768-byte one, so the rings have to wrap or slide.
TEST(CApi, MessagesRoundTripInBothVersionsWithDefaultsForZeros) {
    for (int32_t version : {0, 1, 2}) {
        Pair pair(Params(version, version == 2 ? 16 : 0));
        ASSERT_TRUE(pair.encoder && pair.decoder);
        nuvreduc_params used;
        ASSERT_EQ(nuvreduc_encoder_params(pair.encoder, &used, nullptr), NUVREDUC_OK);
        // Version 0 must be reported as the version it resolved to, not echoed back as 0.
        EXPECT_EQ(used.version, version == 0 ? 1 : version);
        EXPECT_NE(used.maxPacket, 0u);
        EXPECT_EQ(used.level, version == 2 ? 1u : 5u);  // the default levels
        for (size_t n : {size_t{1}, size_t{5000}, size_t{100000}}) {
            const auto message = Text(n);
            EXPECT_EQ(Expand(pair.decoder, Encode(pair.encoder, message)), message);
        }
    }
}

// Every level of both versions: version 1 up to the search to the format's
// limit (12), version 2 up to 3.
TEST(CApi, EveryLevelRoundTrips) {
    // The highest levels here are the last ones accepted; the next test expects 13 and 4 to be
    // refused. If a level is added, both places change.
    for (const auto& [version, highest] : {std::pair{1, 12u}, std::pair{2, 3u}}) {
        for (uint32_t level = 1; level <= highest; ++level) {
            // With maxPacket 1000 a version 1 packet covers at most min(3 * 1000, 2^15) = 3000
            // bytes, so the 20000-byte message takes at least 7 packets and the level's search has
            // to work across packet boundaries.
            Pair pair(Params(version, 0, 1000, 0, level));
            ASSERT_TRUE(pair.encoder && pair.decoder) << "version " << version << " level " << level;
            const auto message = Text(20000);
            EXPECT_EQ(Expand(pair.decoder, Encode(pair.encoder, message)), message)
                << "version " << version << " level " << level;
        }
    }
}

TEST(CApi, BadParametersAreRefusedWithAMessage) {
    // Each entry breaks one rule: unsupported versions 3 and -1; for version 1, tableLog 9,
    // windowLog 21 (the limit is 20), maxPacket 2 (the least is 3) and level 13; for version 2,
    // windowLog 25 (the limit is 24), maxPacket 9, a tableLog, which that version does not have,
    // and level 4.
    const nuvreduc_params cases[] = {
        Params(3),        Params(-1),           Params(1, 0, 0, 9), Params(1, 21), Params(1, 0, 2),
        Params(2, 25),    Params(2, 0, 9),      Params(2, 0, 0, 12), Params(1, 0, 0, 0, 13),
        Params(2, 0, 0, 0, 4),
    };
    for (const nuvreduc_params& p : cases) {
        nuvreduc_error error{};
        // Starts as a non-null pointer to something that is no encoder, so the null seen
        // afterwards can only come from the call. It must never be used or destroyed as an
        // encoder.
        nuvreduc_encoder* encoder = reinterpret_cast<nuvreduc_encoder*>(&error);  // must be cleared
        nuvreduc_decoder* decoder = nullptr;
        EXPECT_EQ(nuvreduc_encoder_create(&p, &encoder, &error), NUVREDUC_ERROR_BAD_PARAMETERS);
        EXPECT_EQ(encoder, nullptr);
        EXPECT_EQ(error.code, NUVREDUC_ERROR_BAD_PARAMETERS);
        EXPECT_GT(std::strlen(error.message), 10u);
        EXPECT_EQ(nuvreduc_decoder_create(&p, &decoder, &error), NUVREDUC_ERROR_BAD_PARAMETERS);
        EXPECT_EQ(decoder, nullptr);
        nuvreduc_params resolved;
        EXPECT_EQ(nuvreduc_params_resolve(&p, &resolved, nullptr), NUVREDUC_ERROR_BAD_PARAMETERS);
        // The bound returns a size and has no error argument, so 0 is its way to refuse
        // parameters.
        EXPECT_EQ(nuvreduc_compress_bound(&p, 100), 0u);
        // Starts at 1 so that the 0 checked below proves the failed call wrote it.
        size_t written = 1;
        uint8_t out[64];
        EXPECT_EQ(nuvreduc_compress(&p, "abc", 3, out, sizeof out, &written, nullptr),
                  NUVREDUC_ERROR_BAD_PARAMETERS);
        EXPECT_EQ(written, 0u);
    }
}

TEST(CApi, NullPointersAreRefused) {
    Pair pair(Params(2, 12));
    nuvreduc_encoder* e = pair.encoder;
    nuvreduc_decoder* d = pair.decoder;
    uint8_t buffer[64];
    size_t lengths[4];
    size_t written = 0;
    nuvreduc_packets out{buffer, sizeof buffer, lengths, 4, 0, 0};
    // Null with a capacity of 10 claims room that is not there; `noLengths` does the same for the
    // lengths.
    nuvreduc_packets noData{nullptr, 10, lengths, 4, 0, 0};
    nuvreduc_packets noLengths{buffer, sizeof buffer, nullptr, 4, 0, 0};
    const auto sink = [](void*, const uint8_t*, size_t) { return 0; };
    nuvreduc_params params{};
    // Braced initialisers run in order, so these calls are made from top to bottom on the same two
    // streams before any result is checked. The index printed on failure is the position in this
    // list, from 0: case 3 is the decoder reset. Null input is paired with length 3 because null
    // with length 0 is a valid request.
    const int results[] = {
        nuvreduc_encoder_create(nullptr, nullptr, nullptr),
        nuvreduc_decoder_create(nullptr, nullptr, nullptr),
        nuvreduc_encoder_reset(nullptr, nullptr),
        nuvreduc_decoder_reset(nullptr, nullptr),
        nuvreduc_encoder_params(nullptr, &params, nullptr),
        nuvreduc_encoder_params(e, nullptr, nullptr),
        nuvreduc_params_resolve(nullptr, &params, nullptr),
        nuvreduc_params_resolve(&params, nullptr, nullptr),
        nuvreduc_encoder_encode(nullptr, "abc", 3, &out, nullptr),
        nuvreduc_encoder_encode(e, nullptr, 3, &out, nullptr),
        nuvreduc_encoder_encode(e, "abc", 3, nullptr, nullptr),
        nuvreduc_encoder_encode(e, "abc", 3, &noData, nullptr),
        nuvreduc_encoder_encode(e, "abc", 3, &noLengths, nullptr),
        nuvreduc_encoder_encode_to(e, nullptr, 3, sink, nullptr, nullptr),
        nuvreduc_encoder_encode_to(e, "abc", 3, nullptr, nullptr, nullptr),
        nuvreduc_decoder_expand(nullptr, "abc", 3, buffer, sizeof buffer, &written, nullptr),
        nuvreduc_decoder_expand(d, nullptr, 3, buffer, sizeof buffer, &written, nullptr),
        nuvreduc_decoder_expand(d, "abc", 3, nullptr, 10, &written, nullptr),
        nuvreduc_decoder_expand(d, "abc", 3, buffer, sizeof buffer, nullptr, nullptr),
        nuvreduc_decoder_expand_to(d, nullptr, 3, sink, nullptr, nullptr),
        nuvreduc_decoder_expand_to(d, "abc", 3, nullptr, nullptr, nullptr),
        nuvreduc_compress(nullptr, nullptr, 3, buffer, sizeof buffer, &written, nullptr),
        nuvreduc_compress(nullptr, "abc", 3, nullptr, 10, &written, nullptr),
        nuvreduc_compress(nullptr, "abc", 3, buffer, sizeof buffer, nullptr, nullptr),
        nuvreduc_decompress(nullptr, 3, buffer, sizeof buffer, &written, nullptr),
        nuvreduc_decompress(buffer, 3, nullptr, 10, &written, nullptr),
        nuvreduc_decompress(buffer, 3, buffer, sizeof buffer, nullptr, nullptr),
    };
    for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], NUVREDUC_ERROR_NULL_POINTER) << "case " << i;
    // None of them touched the streams: both still work, and null with a
    // length of 0 is an empty message.
    nuvreduc_error error;
    ASSERT_EQ(nuvreduc_encoder_encode(e, nullptr, 0, &out, &error), NUVREDUC_OK) << error.message;
    EXPECT_EQ(out.count, 0u);
    const auto message = Text(3000);
    EXPECT_EQ(Expand(d, Encode(e, message)), message);
    nuvreduc_encoder_destroy(nullptr);
    nuvreduc_decoder_destroy(nullptr);
}

// Checks that output which did not fit stays held and can be fetched later. The reference encoder,
// with equal parameters and the same message, supplies the packets that the interrupted calls must
// still deliver byte for byte.
TEST(CApi, TooSmallBuffersLoseNothing) {
    Pair pair(Params(1, 12, 1000, 12));
    Pair reference(Params(1, 12, 1000, 12));
    const auto message = Text(20000);
    const Encoded expected = Encode(reference.encoder, message);
    ASSERT_GT(expected.lengths.size(), 2u);

    // Too few bytes, then too few lengths: the sizes needed come back.
    std::vector<uint8_t> bytes(expected.bytes.size());
    std::vector<size_t> lengths(expected.lengths.size());
    // Room for all the lengths but for only 100 bytes, so it is the bytes that fall short. The
    // call still encodes the message; `size` and `count` then report what is needed, not what was
    // copied.
    nuvreduc_packets out{bytes.data(), 100, lengths.data(), lengths.size(), 0, 0};
    nuvreduc_error error;
    ASSERT_EQ(nuvreduc_encoder_encode(pair.encoder, message.data(), message.size(), &out, &error),
              NUVREDUC_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(out.size, expected.bytes.size());
    EXPECT_EQ(out.count, expected.lengths.size());
    // The message is already encoded and held, so offering it again is refused instead of encoding
    // it twice. Held packets are fetched with null and length 0.
    EXPECT_EQ(nuvreduc_encoder_encode(pair.encoder, message.data(), message.size(), &out, &error),
              NUVREDUC_ERROR_OUTPUT_PENDING);
    // Now only the lengths fall short, with room for one. `out` is set up anew because it still
    // has the capacity of 100 and the sizes reported before. The full fetch after this one shows
    // that a second refusal loses nothing either.
    out = {bytes.data(), bytes.size(), lengths.data(), 1, 0, 0};
    EXPECT_EQ(nuvreduc_encoder_encode(pair.encoder, nullptr, 0, &out, &error), NUVREDUC_ERROR_BUFFER_TOO_SMALL);
    out = {bytes.data(), bytes.size(), lengths.data(), lengths.size(), 0, 0};
    ASSERT_EQ(nuvreduc_encoder_encode(pair.encoder, nullptr, 0, &out, &error), NUVREDUC_OK) << error.message;
    EXPECT_EQ(bytes, expected.bytes);
    EXPECT_EQ(lengths, expected.lengths);

    // The decoder's bytes likewise.
    std::vector<uint8_t> buffer(1 << 16);
    size_t written = 0;
    // Room for one byte: the packet is expanded and its bytes are held, while `written` gives the
    // size needed. It is kept in `needed` because the following calls write to `written` again.
    ASSERT_EQ(nuvreduc_decoder_expand(pair.decoder, bytes.data(), lengths[0], buffer.data(), 1, &written, &error),
              NUVREDUC_ERROR_BUFFER_TOO_SMALL);
    const size_t needed = written;
    EXPECT_GT(needed, 1u);
    EXPECT_EQ(nuvreduc_decoder_expand(pair.decoder, bytes.data(), lengths[0], buffer.data(), buffer.size(),
                                      &written, &error),
              NUVREDUC_ERROR_OUTPUT_PENDING);
    ASSERT_EQ(nuvreduc_decoder_expand(pair.decoder, nullptr, 0, buffer.data(), buffer.size(), &written, &error),
              NUVREDUC_OK);
    ASSERT_EQ(written, needed);
    std::vector<uint8_t> content(buffer.begin(), buffer.begin() + written);
    // Asking again, with nothing held, delivers nothing and leaves the stream
    // as it was (an empty packet would stop it).
    ASSERT_EQ(nuvreduc_decoder_expand(pair.decoder, nullptr, 0, buffer.data(), buffer.size(), &written, &error),
              NUVREDUC_OK)
        << error.message;
    EXPECT_EQ(written, 0u);
    // The first packet is left out because the decoder has already expanded it, even though its
    // bytes were fetched later. Its content is in `content`, so the tail is appended to that.
    Encoded rest{std::vector<uint8_t>(bytes.begin() + lengths[0], bytes.end()),
                 std::vector<size_t>(lengths.begin() + 1, lengths.end())};
    const auto tail = Expand(pair.decoder, rest);
    content.insert(content.end(), tail.begin(), tail.end());
    EXPECT_EQ(content, message);

    // A whole container: the room it needs, and the bound that always does.
    const auto params = Params(2, 14);
    std::vector<uint8_t> packed(nuvreduc_compress_bound(&params, message.size()));
    // The one-shot calls keep nothing between them: after a refusal the caller passes the whole
    // input again with more room, where a stream would be asked with null. Both attempts must
    // report the same size.
    ASSERT_EQ(nuvreduc_compress(&params, message.data(), message.size(), packed.data(), 10, &written, &error),
              NUVREDUC_ERROR_BUFFER_TOO_SMALL);
    const size_t packedSize = written;
    ASSERT_EQ(nuvreduc_compress(&params, message.data(), message.size(), packed.data(), packed.size(), &written,
                                &error),
              NUVREDUC_OK);
    EXPECT_EQ(written, packedSize);
    std::vector<uint8_t> unpacked(message.size());
    ASSERT_EQ(nuvreduc_decompress(packed.data(), written, unpacked.data(), 100, &written, &error),
              NUVREDUC_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(written, message.size());
    ASSERT_EQ(nuvreduc_decompress(packed.data(), packedSize, unpacked.data(), unpacked.size(), &written, &error),
              NUVREDUC_OK);
    EXPECT_EQ(unpacked, message);
    // One flipped bit in the last byte leaves the packets before it intact, so the content still
    // expands and it is the checksum comparison that fails.
    packed[packedSize - 1] ^= 1;
    EXPECT_EQ(nuvreduc_decompress(packed.data(), packedSize, unpacked.data(), unpacked.size(), &written, &error),
              NUVREDUC_ERROR_CHECKSUM_MISMATCH);
    // rfind with position 0 looks for a match at the start only, so this asks whether the message
    // begins with these words.
    EXPECT_EQ(std::string(error.message).rfind("checksum mismatch", 0), 0u) << error.message;
}

// Joins a version 1 and a version 2 container and expects one call to return both contents in
// order, 6000 bytes in all. The decoder's version therefore has to be taken from each container,
// not once for the whole input.
TEST(CApi, ConcatenatedContainersAreOneContent) {
    const auto message = Text(3000);
    std::vector<uint8_t> joined;
    for (int32_t version : {1, 2}) {
        const auto params = Params(version);
        std::vector<uint8_t> packed(nuvreduc_compress_bound(&params, message.size()));
        size_t written = 0;
        ASSERT_EQ(nuvreduc_compress(&params, message.data(), message.size(), packed.data(), packed.size(), &written,
                                    nullptr),
                  NUVREDUC_OK);
        // `packed` has the size of the bound, so only the part written is joined; the rest would
        // count as data after the container.
        joined.insert(joined.end(), packed.begin(), packed.begin() + written);
    }
    std::vector<uint8_t> content(2 * message.size());
    size_t written = 0;
    nuvreduc_error error;
    ASSERT_EQ(nuvreduc_decompress(joined.data(), joined.size(), content.data(), content.size(), &written, &error),
              NUVREDUC_OK)
        << error.message;
    ASSERT_EQ(written, content.size());
    EXPECT_TRUE(std::equal(message.begin(), message.end(), content.begin()));
    EXPECT_TRUE(std::equal(message.begin(), message.end(), content.begin() + message.size()));
    // A single zero byte does not start another container, and must be reported as trailing data
    // although both contents before it are complete.
    joined.push_back(0);
    EXPECT_EQ(nuvreduc_decompress(joined.data(), joined.size(), content.data(), content.size(), &written, &error),
              NUVREDUC_ERROR_TRAILING_DATA);
}

TEST(CApi, ARefusedPacketStopsTheDecoderUntilReset) {
    Pair pair(Params(1, 0, 0, 10));
    const auto message = Text(2000);
    // These are the first packets of their stream, so they fit only a decoder in its initial
    // state. That is why they can be expanded after the reset at the end.
    const Encoded good = Encode(pair.encoder, message);
    uint8_t buffer[1 << 16];
    size_t written = 7;
    nuvreduc_error error;
    // A stored packet that claims 32767 bytes and carries 3.
    const uint8_t refused[] = {0x00, 0x80, 'a', 'b', 'c'};
    EXPECT_EQ(nuvreduc_decoder_expand(pair.decoder, refused, sizeof refused, buffer, sizeof buffer, &written, &error),
              NUVREDUC_ERROR_PACKET_REFUSED);
    EXPECT_EQ(error.code, NUVREDUC_ERROR_PACKET_REFUSED);
    EXPECT_NE(std::string(error.message).find("refused"), std::string::npos) << error.message;
    EXPECT_EQ(written, 0u);
    // The packet is a good one, so the refusal comes from the earlier error alone: a decoder that
    // has refused a packet takes no more until it is reset.
    EXPECT_EQ(nuvreduc_decoder_expand(pair.decoder, good.bytes.data(), good.lengths[0], buffer, sizeof buffer,
                                      &written, &error),
              NUVREDUC_ERROR_STOPPED);
    ASSERT_EQ(nuvreduc_decoder_reset(pair.decoder, &error), NUVREDUC_OK);
    EXPECT_EQ(Expand(pair.decoder, good), message);
}

// A zero-length packet is an empty packet, refused by both calls; only a
// null packet asks for held bytes.
TEST(CApi, EmptyAndDamagedPacketsAreRefusedWithTheReason) {
    const auto message = Text(20000);
    Pair source(Params(1));
    const Encoded good = Encode(source.encoder, message);
    const uint8_t* first = good.bytes.data();
    const size_t length = good.lengths[0];
    std::vector<uint8_t> longer(first, first + length);
    // Appended before `cases` takes the vector's address, since push_back may move the bytes.
    longer.push_back(0);
    // An array gives a pointer that is certainly not null, which is what tells an empty packet
    // from a request for held bytes; the data pointer of an empty vector may be null.
    const uint8_t empty[1] = {0};
    struct Case {
        const char* what;
        const uint8_t* packet;
        size_t length;
        const char* words;
    };
    const Case cases[] = {
        {"empty", empty, 0, "empty"},
        {"cut by one byte", first, length - 1, "cut short"},
        {"cut by five bytes", first, length - 5, "cut short"},
        {"a byte after its end", longer.data(), longer.size(), "1 byte after its last token"},
    };
    const auto ignore = [](void*, const uint8_t*, size_t) { return 0; };
    for (const Case& c : cases) {
        for (bool toSink : {false, true}) {
            // A new decoder for each call, since a refusal stops it and the next case would
            // otherwise see only the stopped code.
            Pair pair(Params(1));
            uint8_t buffer[1 << 16];
            size_t written = 7;
            nuvreduc_error error;
            const int code = toSink ? nuvreduc_decoder_expand_to(pair.decoder, c.packet, c.length, ignore, nullptr, &error)
                                    : nuvreduc_decoder_expand(pair.decoder, c.packet, c.length, buffer, sizeof buffer,
                                                              &written, &error);
            EXPECT_EQ(code, NUVREDUC_ERROR_PACKET_REFUSED) << c.what;
            EXPECT_NE(std::string(error.message).find(c.words), std::string::npos) << c.what << ": " << error.message;
            // The same packet whole, the first of its stream, which a new decoder would accept:
            // this shows that the refusal stopped the stream in both ways of calling.
            EXPECT_EQ(nuvreduc_decoder_expand(pair.decoder, first, length, buffer, sizeof buffer, &written, &error),
                      NUVREDUC_ERROR_STOPPED)
                << c.what;
        }
    }
    // A null packet with nothing held does nothing and stops nothing.
    Pair pair(Params(1));
    uint8_t buffer[1 << 16];
    size_t written = 7;
    ASSERT_EQ(nuvreduc_decoder_expand(pair.decoder, nullptr, 0, buffer, sizeof buffer, &written, nullptr), NUVREDUC_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Expand(pair.decoder, good), message);
}

TEST(CApi, BoundsSizeBuffersOnceAndMemoryIsReported) {
    for (int32_t version : {1, 2}) {
        Pair pair(Params(version, 0, 1000));
        nuvreduc_error error;
        size_t packetBytes = 0, count = 0, expansion = 0;
        const auto message = Text(30000);
        // Asked for before encoding, so that one allocation of each kind is enough. The decoder's
        // bound covers any one packet, which is why a single buffer serves the whole loop below.
        ASSERT_EQ(nuvreduc_encoder_bound(pair.encoder, message.size(), &packetBytes, &count, &error), NUVREDUC_OK);
        ASSERT_EQ(nuvreduc_decoder_bound(pair.decoder, &expansion, &error), NUVREDUC_OK);
        std::vector<uint8_t> bytes(packetBytes);
        std::vector<size_t> lengths(count);
        nuvreduc_packets out{bytes.data(), bytes.size(), lengths.data(), lengths.size(), 0, 0};
        ASSERT_EQ(nuvreduc_encoder_encode(pair.encoder, message.data(), message.size(), &out, &error), NUVREDUC_OK)
            << error.message;
        std::vector<uint8_t> buffer(expansion);
        size_t offset = 0, total = 0;
        for (size_t i = 0; i < out.count; ++i) {
            size_t written = 0;
            ASSERT_EQ(nuvreduc_decoder_expand(pair.decoder, bytes.data() + offset, lengths[i], buffer.data(),
                                              buffer.size(), &written, &error),
                      NUVREDUC_OK)
                << error.message;
            offset += lengths[i];
            total += written;
        }
        EXPECT_EQ(total, message.size());
        // Version 1 keeps only its ring, 2^15 bytes: the default tableLog of 15 sets it, as the
        // 3000 bytes a packet may cover would need only 2^12. Version 2 adds to its 2^16-byte ring
        // a prediction table of half that and 528 bytes more, 98832 in all.
        EXPECT_EQ(nuvreduc_decoder_memory(pair.decoder), version == 1 ? 32768u : 65536u + 32768u + 528u);
        EXPECT_GT(nuvreduc_encoder_memory(pair.encoder), nuvreduc_decoder_memory(pair.decoder));
    }
    EXPECT_EQ(nuvreduc_encoder_memory(nullptr), 0u);
    size_t bytes;
    EXPECT_EQ(nuvreduc_decoder_bound(nullptr, &bytes, nullptr), NUVREDUC_ERROR_NULL_POINTER);
}

TEST(CApi, ASinkThatStopsStopsTheStream) {
    Pair pair(Params(2, 12));
    const auto message = Text(5000);
    int calls = 0;
    // Returns 0 on the first call and 1 on the second; a value other than 0 asks the stream to
    // stop. The lambdas here capture nothing, as they must to convert to plain function pointers,
    // and reach their data through `context`.
    const auto stop = [](void* context, const uint8_t*, size_t) -> int { return ++*static_cast<int*>(context) == 2; };
    nuvreduc_error error;
    EXPECT_EQ(nuvreduc_encoder_encode_to(pair.encoder, message.data(), message.size(), stop, &calls, &error),
              NUVREDUC_ERROR_SINK_FAILED);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(nuvreduc_encoder_encode_to(pair.encoder, message.data(), message.size(), stop, &calls, &error),
              NUVREDUC_ERROR_STOPPED);
    // The reset starts the encoder's stream over, so its next packets suit the decoder, which has
    // seen none of the earlier ones.
    ASSERT_EQ(nuvreduc_encoder_reset(pair.encoder, &error), NUVREDUC_OK);
    std::vector<uint8_t> content;
    const auto collect = [](void* context, const uint8_t* bytes, size_t length) {
        static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(), bytes,
                                                            bytes + length);
        return 0;
    };
    std::vector<std::vector<uint8_t>> packets;
    // Copies the packet, because the loop below reads it after the encoding call has returned.
    const auto keep = [](void* context, const uint8_t* bytes, size_t length) {
        static_cast<std::vector<std::vector<uint8_t>>*>(context)->emplace_back(bytes, bytes + length);
        return 0;
    };
    ASSERT_EQ(nuvreduc_encoder_encode_to(pair.encoder, message.data(), message.size(), keep, &packets, &error),
              NUVREDUC_OK);
    for (const auto& packet : packets)
        ASSERT_EQ(nuvreduc_decoder_expand_to(pair.decoder, packet.data(), packet.size(), collect, &content, &error),
                  NUVREDUC_OK);
    EXPECT_EQ(content, message);
}

TEST(CApi, NamesAndVersion) {
    EXPECT_STREQ(nuvreduc_version_string(), NUVREDUC_VERSION_STRING);
    // The braces reject a narrowing conversion, so a version number that does not fit an unsigned
    // int fails to compile.
    EXPECT_EQ(nuvreduc_version_number(), unsigned{NUVREDUC_VERSION_NUMBER});
    EXPECT_STREQ(nuvreduc_code_name(NUVREDUC_ERROR_BUFFER_TOO_SMALL), "buffer too small");
    // A number without a name still gives a string, so callers can print the result without a null
    // check.
    EXPECT_STREQ(nuvreduc_code_name(12345), "unknown code");
    EXPECT_STREQ(nuvreduc_code_name(NUVREDUC_ERROR_CHECKSUM_MISMATCH), "checksum mismatch");
}

}  // namespace
