// golden_runner.cpp - the pinned streams, run and compared
#include "golden_runner.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "generated_data.h"
#include "stream_support.h"

namespace nuvreduc::golden {
namespace {

// Runs fixed inputs through an encoder ring and a decoder ring in step and condenses packets,
// window positions and span counts into one 64-bit hash. Streams gives the parameter sets and
// Inputs the data; CaseName joins the two into the key under which Compare finds the committed
// digest. RunCase feeds the ring, compresses a packet, expands it and takes out the content,
// hashing between the steps. The order of those hash calls is therefore part of each committed
// value, and changing it invalidates them all.
constexpr size_t kSampleBytes = 100000;
// As a feed value, 0 means as many bytes as the ring has room for.
constexpr uint32_t kFill = 0;
constexpr uint32_t kHigh = 0xFFFFFFFFu - 30000;  // positions pass 2^32 within the stream
constexpr uint32_t kEdge = 0xFFFFFFFFu - 5;      // ... within the first packet

const Committed kCommitted[] = {
#include "golden_digests.inc"
};

// 64-bit FNV-1a over explicit little-endian bytes.
class Hash {
public:
    void Bytes(const uint8_t* p, size_t n) {
        // The multiplication is meant to wrap at 64 bits, which unsigned arithmetic guarantees.
        for (size_t i = 0; i < n; ++i) state_ = (state_ ^ p[i]) * 0x100000001b3u;
    }
    void Word(uint32_t w) {
        const uint8_t le[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
        Bytes(le, 4);
    }
    // Hashes the numbers and leaves out the base, an address that may change from run to run.
    void Window(const RingWindow& w) {
        for (uint32_t field : {w.size, w.mask, w.readPos, w.writePos, w.limitPos}) Word(field);
    }
    uint64_t value() const { return state_; }

private:
    uint64_t state_ = 0xcbf29ce484222325u;
};

using testdata::PendingRoom;
using testdata::ZeroBlock;

// Shifts all three positions alike, so the distances between them stay the same. The ring index
// shifts too: kHigh masked for a 32768-byte ring is 2767, so such a stream begins inside the ring.
void MoveTo(RingWindow& w, uint32_t start) {
    w.readPos += start;
    w.writePos += start;
    w.limitPos += start;
}

// Eight digits with leading zeros; Compare depends on this fixed width to find an entry by its
// offset.
std::string Hex32(uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "%08" PRIx32, v);
    return text;
}

std::string Checkpoints(const std::vector<uint32_t>& checkpoints) {
    std::string text;
    for (uint32_t c : checkpoints) {
        if (!text.empty()) text += ' ';
        text += Hex32(c);
    }
    return text;
}

// The hash starts anew for each packet, so a line depends on that packet's bytes alone and two
// listings can be compared line by line.
std::string TraceLine(uint32_t index, uint16_t length, const RingWindow& enc, const uint8_t* packet) {
    Hash bytes;
    bytes.Bytes(packet, length);
    char line[120];
    std::snprintf(line, sizeof line, "%" PRIu32 ": %u bytes, read %" PRIu32 " write %" PRIu32 " limit %" PRIu32
                  ", %016" PRIx64 "\n", index, static_cast<unsigned>(length), enc.readPos, enc.writePos,
                  enc.limitPos, bytes.value());
    return line;
}

}  // namespace

std::vector<Input> Inputs(const std::string& samplePath, std::string* error) {
    std::ifstream file(samplePath, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    golden::Bytes sample((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields an empty vector, so this one check covers both a missing
    // and a short sample. A longer file is cut to the same length below.
    if (sample.size() < kSampleBytes) {
        *error = "cannot read " + std::to_string(kSampleBytes) + " bytes of " + samplePath;
        return {};
    }
    sample.resize(kSampleBytes);
    std::vector<Input> inputs;
    inputs.push_back({"sample", std::move(sample)});
    inputs.push_back({"text", testdata::TextInput(40000, 11)});
    inputs.push_back({"binary", testdata::BinaryInput(30000, 12)});
    inputs.push_back({"runs", testdata::RunsInput(30000, 13)});
    inputs.push_back({"random", testdata::RandomInput(20000, 14)});
    inputs.push_back({"mixed", testdata::MixedInput(70000, 15)});
    return inputs;
}

// The columns follow the field order of Stream. Zero in the last column means the whole input, and
// the table log is 0 for version 2, which has none in its case name. The list is built on the
// first call and lives until the program ends, so references to it stay valid.
const std::vector<Stream>& Streams() {
    // clang-format off
    static const std::vector<Stream> kStreams = {
        // version    t   w  dw  maxPacket cap   feed   start  bytes
        {REDUCER_V1, 10, 15, 15,   100,   100,  kFill,     0,     0},
        {REDUCER_V1, 12, 15, 15,  1000,  1000,  kFill,     0,     0},
        {REDUCER_V1, 15, 15, 15,  4000,  4000,  kFill,     0,     0},
        {REDUCER_V1, 12, 14, 14,  2000,  2000,  kFill,     0,     0},
        {REDUCER_V1, 15, 15, 15, 32769, 32769,  kFill,     0,     0},  // the largest capacity
        {REDUCER_V1, 14, 16, 15, 10000, 32769,  kFill, kHigh,     0},
        {REDUCER_V1, 12, 12, 12,  1000,  1000,  kFill,     0,     0},  // the ring wraps inside packets
        {REDUCER_V1, 15, 11, 15,   700,  1000,  kFill,     0,     0},  // windowLog below tableLog
        {REDUCER_V1, 12, 13, 13,  4000,  2000,  kFill,     0,     0},  // limitPos is the ring
        {REDUCER_V1, 10, 15, 15, 30000,  4000,  kFill,     0,     0},
        {REDUCER_V1, 11, 13, 13,   120,   100,      7,     0,     0},
        {REDUCER_V1, 13, 14, 14,  3000,   257,   4099, kHigh,     0},
        {REDUCER_V1, 12, 14, 13,  2000,  2000,    333, kHigh,     0},
        {REDUCER_V1, 10, 12, 12,  1000,    64,  kFill, kEdge,     0},
        {REDUCER_V1, 10, 10, 10,    64,    11,  kFill,     0,  6000},  // no room for tokens: stored
        {REDUCER_V1, 12, 15, 15, 20000,     3,  kFill,     0,  1500},  // one byte per packet
        {REDUCER_V1, 10, 10, 10,   300,    40,      1,     0,  2000},
        {REDUCER_V1, 11, 12, 12,   500,    10,  kFill,     0, 10000},  // room for no token at all
        {REDUCER_V1, 15, 20, 15, 10000, 10000,  kFill, kHigh,     0},  // the largest encoder ring
        {REDUCER_V2,  0, 12, 12,   600,   600,  kFill,     0,     0},
        {REDUCER_V2,  0, 14, 14,  2000,  2000,  kFill,     0,     0},
        {REDUCER_V2,  0, 16, 16,  4000,  4000,  kFill,     0,     0},  // factor 5 for limitPos
        {REDUCER_V2,  0, 12, 12,  4000,  4000,  kFill,     0,     0},  // limitPos is half the ring
        {REDUCER_V2,  0, 13, 13,  1000,   200,  kFill,     0,     0},
        {REDUCER_V2,  0, 10, 10,    64,    24,  kFill,     0,     0},
        {REDUCER_V2,  0, 16, 16, 40000, 40000,  kFill,     0,     0},
        {REDUCER_V2,  0, 17, 17, 65535, 65535,  kFill,     0,     0},  // 65535 pending bytes
        {REDUCER_V2,  0, 14, 14,  2000,  2000,    777, kHigh,     0},
        {REDUCER_V2,  0, 16, 16,  4000,  4000,  kFill, kHigh,     0},
        {REDUCER_V2,  0, 12, 12,   600,    64,  kFill, kEdge,     0},
        {REDUCER_V2,  0, 13, 13,  1000,    15,     13,     0, 20000},  // the least room that codes
        {REDUCER_V2,  0, 14, 14,  2000,     6,      5,     0,  4000},  // raw bytes only
        {REDUCER_V2,  0, 12, 12,   600,   600,      1,     0,  3000},
        {REDUCER_V2,  0, 13, 13,  1000,    19,  kFill,     0, 20000},  // the first packet codes
        {REDUCER_V2,  0,  4,  4,    10,    10,  kFill,     0,  3000},  // the smallest ring
        {REDUCER_V2,  0, 20, 20, 13000, 13000,  kFill, kHigh,     0},
    };
    // clang-format on
    return kStreams;
}

// Parts that do not apply are left out. The version 1 stream with capacity 11 on the text input
// ends in "t10 w10 d10 max64 cap11 fill at0 first6000 text". The name is the lookup key, so any
// change of format orphans the committed lines.
std::string CaseName(const Stream& s, const char* input) {
    char name[160];
    char table[16] = "";
    char feed[16] = "fill";
    char first[24] = "";
    if (s.version == REDUCER_V1) std::snprintf(table, sizeof table, " t%" PRIu32, s.tableLog);
    if (s.feed != kFill) std::snprintf(feed, sizeof feed, "feed%" PRIu32, s.feed);
    if (s.bytes != 0) std::snprintf(first, sizeof first, " first%" PRIu32, s.bytes);
    std::snprintf(name, sizeof name, "v%d%s w%" PRIu32 " d%" PRIu32 " max%" PRIu32 " cap%u %s at%" PRIu32 "%s %s",
                  static_cast<int>(s.version), table, s.windowLog, s.decoderWindowLog, s.maxPacket,
                  static_cast<unsigned>(s.capacity), feed, s.start, first, input);
    return name;
}

Digest RunCase(const ReducerProcs& procs, const Stream& s, const Bytes& whole, std::string* trace) {
    Digest digest;
    const bool v1 = s.version == REDUCER_V1;
    const size_t total = s.bytes != 0 ? std::min<size_t>(s.bytes, whole.size()) : whole.size();
    // The encoder calls take the table log here for version 1, but the window log for version 2,
    // which then passes it twice.
    const uint32_t encoderA = v1 ? s.tableLog : s.windowLog;
    const uint32_t encoderBytes = procs.QueryEncoderSize(s.version, encoderA, s.windowLog);
    const uint32_t decoderBytes = procs.QueryDecoderSize(s.version, s.decoderWindowLog);
    if (encoderBytes == 0 || decoderBytes == 0) {
        digest.error = "the module refuses the parameters";
        return digest;
    }
    ZeroBlock encoderBlock(encoderBytes), decoderBlock(decoderBytes);
    RingWindow enc{}, dec{};
    procs.InitEncoder(s.version, &enc, encoderA, s.windowLog, encoderBlock.data(), s.maxPacket);
    procs.InitDecoder(s.version, &dec, s.decoderWindowLog, decoderBlock.data(), 0);
    // Both ends must be moved by the same amount, and before the first byte is written, so that
    // they begin the stream at one position.
    MoveTo(enc, s.start);
    MoveTo(dec, s.start);

    Hash hash;
    Bytes buffer(std::max<uint32_t>(s.capacity, 10)), output;
    size_t fed = 0;
    int idleCalls = 0;
    // The body runs at least once, so an empty input still produces a packet and a digest.
    do {
        const uint32_t room = PendingRoom(enc, s.version);
        // Positions count on without masking and wrap at 2^32; the mask is applied just for the
        // access. With a fixed feed of 7, a round adds at most 7 bytes even if there is more room.
        for (uint32_t n = s.feed == kFill ? room : std::min(room, s.feed); n > 0 && fed < total; --n)
            enc.base[enc.writePos++ & enc.mask] = whole[fed++];

        // The first version 2 packet gets at least 10 bytes: with a capacity of 6 it is offered 10
        // and the later ones 6. The buffer is sized for this above.
        const uint16_t capacity = !v1 && digest.packets == 0 ? std::max<uint16_t>(s.capacity, 10) : s.capacity;
        // Clears the previous packet's bytes, so that whatever lies beyond the new packet's end is
        // the same in every run.
        std::fill(buffer.begin(), buffer.end(), uint8_t{0});
        PacketBuffer packet{{0, 0, 0}, buffer.data(), capacity, 0};
        const uint32_t readBefore = enc.readPos;
        const uint32_t consumed = procs.Compress(s.version, &enc, &packet);
        // Must come before the hash and Expand, which both trust the reported length and would
        // read past the buffer.
        if (packet.length > capacity) {
            digest.error = "packet " + std::to_string(digest.packets) + " reports " + std::to_string(packet.length) +
                           " bytes in a buffer of " + std::to_string(capacity);
            return digest;
        }
        // Hashing the length first makes packet boundaries count: the same bytes divided
        // differently give another digest.
        hash.Word(packet.length);
        hash.Bytes(buffer.data(), packet.length);
        if (trace != nullptr) *trace += TraceLine(digest.packets, packet.length, enc, buffer.data());
        hash.Window(enc);
        if (!v1) hash.Word(consumed);

        const uint8_t* end = procs.Expand(s.version, buffer.data(), packet.length, &dec);
        hash.Window(dec);
        if (!v1) hash.Word(static_cast<uint32_t>(end - buffer.data()));
        uint8_t* spans[2] = {};
        uint32_t lengths[2] = {};
        const uint32_t count = procs.TakePending(&dec, spans, lengths);
        // The pending bytes may wrap at the ring's end and then come as two spans. They are copied
        // out now because later packets reuse that part of the ring.
        for (uint32_t i = 0; i < count && i < 2; ++i) output.insert(output.end(), spans[i], spans[i] + lengths[i]);
        hash.Word(count);
        hash.Window(dec);

        ++digest.packets;
        digest.packetBytes += packet.length;
        // True when the count is a power of two: 4 & 3 is 0, while 6 & 5 is 4. The upper half of
        // the running hash is kept, covering all packets so far.
        if ((digest.packets & (digest.packets - 1)) == 0) digest.checkpoints.push_back(uint32_t(hash.value() >> 32));
        // Two calls in a row without progress are tolerated. The third ends the run with an error,
        // as the loop might otherwise not end.
        idleCalls = enc.readPos == readBefore ? idleCalls + 1 : 0;
        if (idleCalls > 2) {
            digest.error = "Compress consumed nothing three times with input pending";
            return digest;
        }
    } while (fed < total || enc.writePos != enc.readPos);
    digest.hash = hash.value();
    // The size is compared first, so std::equal cannot run past the end of whole.
    if (output.size() != total || !std::equal(output.begin(), output.end(), whole.begin()))
        digest.error = "the decoder gave back " + std::to_string(output.size()) + " bytes, not the " +
                       std::to_string(total) + " of the input";
    return digest;
}

// An empty string means the digest matches. A failed run is reported before the lookup, since its
// hash is incomplete or belongs to wrong output.
std::string Compare(const std::string& name, const Digest& digest) {
    if (!digest.error.empty()) return name + ": " + digest.error;
    const Committed* committed = nullptr;
    for (const Committed& c : kCommitted)
        if (name == c.name) committed = &c;
    if (committed == nullptr) return name + ": no committed digest (a new case: add its line to golden_digests.inc)";
    if (committed->hash == digest.hash && committed->packets == digest.packets &&
        committed->packetBytes == digest.packetBytes && Checkpoints(digest.checkpoints) == committed->checkpoints)
        return {};

    // The checkpoints were taken after packet 1, 2, 4, 8, ...: the first
    // one that differs brackets the first packet that differs.
    const std::string mine = Checkpoints(digest.checkpoints);
    const std::string theirs = committed->checkpoints;
    // Entries are 8 digits and a space, so entry k starts at 9 * k and is complete if the list has
    // 9 * k + 8 characters: 8 for the first, 17 for two.
    const auto at = [](const std::string& list, size_t k) { return 9 * k + 8 <= list.size(); };
    size_t k = 0;
    while (at(mine, k) && at(theirs, k) && mine.compare(9 * k, 8, theirs, 9 * k, 8) == 0) ++k;
    // Checkpoint k - 1 was taken after 2^(k-1) packets. If three agree and the fourth differs, k
    // is 3: packets 0 to 3 are the same and the first difference lies in 4 to 7.
    const uint32_t agree = k == 0 ? 0 : uint32_t{1} << (k - 1);  // packets 0 to agree - 1 are the same
    std::string where;
    if (at(mine, k) && at(theirs, k))
        where = agree == (uint32_t{1} << k) - 1 ? "packet " + std::to_string(agree) + " differs"
                                                 : "the first packet that differs is one of " +
                                                       std::to_string(agree) + " to " +
                                                       std::to_string((uint32_t{1} << k) - 1);
    else
        where = "the first " + std::to_string(agree) + " packets agree, a later one differs";
    return name + ": " + where + " (" + std::to_string(digest.packets) + " packets of " +
           std::to_string(digest.packetBytes) + " bytes, committed " + std::to_string(committed->packets) + " of " +
           std::to_string(committed->packetBytes) + "); golden_test --print-packets \"" + name +
           "\" lists every packet";
}

// Writes the entry as source text for golden_digests.inc, with the checkpoints in the same form
// that Compare matches against.
std::string TableLine(const std::string& name, const Digest& digest) {
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "%" PRIu32 ", %" PRIu64 ", 0x%016" PRIx64 "u", digest.packets,
                  digest.packetBytes, digest.hash);
    return "{\"" + name + "\", " + numbers + ", \"" + Checkpoints(digest.checkpoints) + "\"},";
}

size_t CommittedCount() { return sizeof kCommitted / sizeof kCommitted[0]; }

}  // namespace nuvreduc::golden
