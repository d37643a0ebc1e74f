// golden_stream.h - the pinned streams, one stream's run through a table of
// operations with its chained digest, and the committed lines' form
//
// Needs no C++ library at run time: golden_runner.cpp runs these streams on
// std::vector, and the freestanding 80486 program of tests/i486, which has
// neither a C nor a C++ library, runs the very same loop on fixed arrays.
// The host of a run supplies the memory and takes the restored bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "generated_data.h"
#include "nuvreduc.h"
#include "stream_support.h"

namespace nuvreduc::golden {

inline constexpr uint32_t kFill = 0;
inline constexpr uint32_t kHigh = 0xFFFFFFFFu - 30000;  // positions pass 2^32 within the stream
inline constexpr uint32_t kEdge = 0xFFFFFFFFu - 5;      // ... within the first packet

// One stream.  `feed` 0 fills the encoder's ring up to limitPos before
// every Compress call; otherwise at most `feed` bytes go in before each
// call.  `start` moves readPos, writePos and limitPos of both windows right
// after initialisation.  `bytes` 0 streams the whole input, otherwise its
// first `bytes`.  Version 1 reads `tableLog`; version 2 uses `windowLog`
// on both sides and gives its first packet a capacity of at least 10.
struct Stream {
    int32_t version;
    uint32_t tableLog;
    uint32_t windowLog;
    uint32_t decoderWindowLog;
    uint32_t maxPacket;
    uint16_t capacity;
    uint32_t feed;
    uint32_t start;
    uint32_t bytes;
};

// clang-format off
inline constexpr Stream kStreams[] = {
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

// Every stream runs over each input: the first kSampleBytes of the bundled
// sample, then the generated ones.
inline constexpr size_t kSampleBytes = 100000;
inline constexpr const char* kSampleName = "sample";
inline constexpr const char* kGeneratedNames[] = {"text", "binary", "runs", "random", "mixed"};
inline constexpr size_t kGeneratedCount = sizeof kGeneratedNames / sizeof kGeneratedNames[0];

// Generated input k, named kGeneratedNames[k].
template <class Bytes>
Bytes GeneratedInput(size_t k) {
    switch (k) {
        case 0: return testdata::TextInput<Bytes>(40000, 11);
        case 1: return testdata::BinaryInput<Bytes>(30000, 12);
        case 2: return testdata::RunsInput<Bytes>(30000, 13);
        case 3: return testdata::RandomInput<Bytes>(20000, 14);
        default: return testdata::MixedInput<Bytes>(70000, 15);
    }
}

// One line of the committed table (golden_digests.inc).
struct Committed {
    const char* name;
    uint32_t packets;
    uint64_t packetBytes;
    uint64_t hash;
    const char* checkpoints;  // upper 32 bits of the chained digest after 2^k packets, hex, space-separated
};

// Text of at most kMaxText bytes, NUL-terminated, built without a library.
inline constexpr size_t kMaxText = 400;
class Text {
public:
    Text& Add(const char* s) {
        while (*s != '\0' && length_ + 1 < kMaxText) text_[length_++] = *s++;
        text_[length_] = '\0';
        return *this;
    }
    // 32 bits: a 64-bit division would be a call into the compiler's runtime.
    Text& Decimal(uint32_t v) {
        char digits[24];
        size_t n = 0;
        do digits[n++] = static_cast<char>('0' + v % 10); while ((v /= 10) != 0);
        while (n > 0) Add(digits[--n]);
        return *this;
    }
    Text& Hex(uint64_t v, int digits) {
        while (digits-- > 0) Add("0123456789abcdef"[(v >> (4 * digits)) & 15]);
        return *this;
    }
    const char* c_str() const { return text_; }
    size_t size() const { return length_; }

private:
    void Add(char c) {
        const char one[2] = {c, '\0'};
        Add(one);
    }
    char text_[kMaxText] = {};
    size_t length_ = 0;
};

// "v1 t12 w14 d14 max2000 cap2000 fill at0 sample": the key of a case in
// the committed table.
inline Text CaseText(const Stream& s, const char* input) {
    Text name;
    name.Add("v").Decimal(static_cast<uint32_t>(s.version));
    if (s.version == REDUCER_V1) name.Add(" t").Decimal(s.tableLog);
    name.Add(" w").Decimal(s.windowLog).Add(" d").Decimal(s.decoderWindowLog).Add(" max").Decimal(s.maxPacket);
    name.Add(" cap").Decimal(s.capacity);
    if (s.feed == kFill)
        name.Add(" fill");
    else
        name.Add(" feed").Decimal(s.feed);
    name.Add(" at").Decimal(s.start);
    if (s.bytes != 0) name.Add(" first").Decimal(s.bytes);
    return name.Add(" ").Add(input);
}

// 64-bit FNV-1a over explicit little-endian bytes.
class Hash {
public:
    void Bytes(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) state_ = (state_ ^ p[i]) * 0x100000001b3u;
    }
    void Word(uint32_t w) {
        const uint8_t le[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
        Bytes(le, 4);
    }
    void Window(const RingWindow& w) {
        for (uint32_t field : {w.size, w.mask, w.readPos, w.writePos, w.limitPos}) Word(field);
    }
    uint64_t value() const { return state_; }

private:
    uint64_t state_ = 0xcbf29ce484222325u;
};

// What a stream leaves: a chained 64-bit digest over every call (packet
// length and bytes, the encoder window after Compress, the decoder window
// after Expand and after TakePending, and for version 2 the results of
// Compress and Expand), its upper 32 bits after 1, 2, 4, 8, ... packets, so
// that a mismatch can be placed.  Whether the input came back is the host's
// to judge from the bytes it was handed.
struct StreamRun {
    enum class Fault { kNone, kRefused, kOverlong, kIdle };
    static constexpr uint32_t kMaxCheckpoints = 33;  // one per bit of the packet count

    Fault fault = Fault::kNone;
    uint64_t hash = 0;
    uint32_t packets = 0;
    uint64_t packetBytes = 0;
    uint32_t checkpoints[kMaxCheckpoints] = {};
    uint32_t checkpointCount = 0;
    uint32_t overlongLength = 0;  // Fault::kOverlong: what the packet reported, against its capacity
    uint32_t overlongCapacity = 0;
};

// The upper 32 bits of each checkpoint, hex, space-separated, as in the
// committed table.
inline Text CheckpointText(const uint32_t* checkpoints, uint32_t count) {
    Text text;
    for (uint32_t k = 0; k < count; ++k) {
        if (k != 0) text.Add(" ");
        text.Hex(checkpoints[k], 8);
    }
    return text;
}

// Runs one stream over the first `total` bytes of `whole`.  The host has
//   uint8_t* Block(uint32_t bytes)  zero-filled, 16-byte aligned memory that lasts through the run;
//   void Restored(const uint8_t* bytes, uint32_t length)  each span the decoder hands out, in order;
//   void Packet(uint32_t index, uint16_t length, const RingWindow& enc, const uint8_t* packet)
//                                   after each Compress.
template <class Host>
StreamRun RunStream(const ReducerProcs& procs, const Stream& s, const uint8_t* whole, size_t total, Host& host) {
    StreamRun run;
    const bool v1 = s.version == REDUCER_V1;
    const uint32_t encoderA = v1 ? s.tableLog : s.windowLog;
    const uint32_t encoderBytes = procs.QueryEncoderSize(s.version, encoderA, s.windowLog);
    const uint32_t decoderBytes = procs.QueryDecoderSize(s.version, s.decoderWindowLog);
    if (encoderBytes == 0 || decoderBytes == 0) {
        run.fault = StreamRun::Fault::kRefused;
        return run;
    }
    RingWindow enc{}, dec{};
    procs.InitEncoder(s.version, &enc, encoderA, s.windowLog, host.Block(encoderBytes), s.maxPacket);
    procs.InitDecoder(s.version, &dec, s.decoderWindowLog, host.Block(decoderBytes), 0);
    for (RingWindow* w : {&enc, &dec}) {
        w->readPos += s.start;
        w->writePos += s.start;
        w->limitPos += s.start;
    }

    Hash hash;
    const uint32_t bufferBytes = s.capacity < 10 ? 10 : s.capacity;
    uint8_t* buffer = host.Block(bufferBytes);
    size_t fed = 0;
    int idleCalls = 0;
    do {
        const uint32_t room = testdata::PendingRoom(enc, s.version);
        for (uint32_t n = s.feed == kFill || s.feed > room ? room : s.feed; n > 0 && fed < total; --n)
            enc.base[enc.writePos++ & enc.mask] = whole[fed++];

        const uint16_t capacity = !v1 && run.packets == 0 && s.capacity < 10 ? 10 : s.capacity;
        for (uint32_t i = 0; i < bufferBytes; ++i) buffer[i] = 0;
        PacketBuffer packet{{0, 0, 0}, buffer, capacity, 0};
        const uint32_t readBefore = enc.readPos;
        const uint32_t consumed = procs.Compress(s.version, &enc, &packet);
        if (packet.length > capacity) {
            run.fault = StreamRun::Fault::kOverlong;
            run.overlongLength = packet.length;
            run.overlongCapacity = capacity;
            return run;
        }
        hash.Word(packet.length);
        hash.Bytes(buffer, packet.length);
        host.Packet(run.packets, packet.length, enc, buffer);
        hash.Window(enc);
        if (!v1) hash.Word(consumed);

        const uint8_t* end = procs.Expand(s.version, buffer, packet.length, &dec);
        hash.Window(dec);
        if (!v1) hash.Word(static_cast<uint32_t>(end - buffer));
        uint8_t* spans[2] = {};
        uint32_t lengths[2] = {};
        const uint32_t count = procs.TakePending(&dec, spans, lengths);
        for (uint32_t i = 0; i < count && i < 2; ++i) host.Restored(spans[i], lengths[i]);
        hash.Word(count);
        hash.Window(dec);

        ++run.packets;
        run.packetBytes += packet.length;
        if ((run.packets & (run.packets - 1)) == 0) run.checkpoints[run.checkpointCount++] = uint32_t(hash.value() >> 32);
        idleCalls = enc.readPos == readBefore ? idleCalls + 1 : 0;
        if (idleCalls > 2) {
            run.fault = StreamRun::Fault::kIdle;
            return run;
        }
    } while (fed < total || enc.writePos != enc.readPos);
    run.hash = hash.value();
    return run;
}

}  // namespace nuvreduc::golden
