// level_inputs.h - what the level tests compress and how they feed it: word
// text, random bytes, a mix of text, random stretches, runs and long
// repeats; the ring filled as a host fills it, one Compress call checked
// against the rules of every version, and messages through Encoder
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "nuvreduc.h"
#include "nuvreduc/stream.hpp"

namespace nuvreduc::test::inputs {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(size_t n, uint32_t seed = 1) {
    static const char* words[] = {"ring ",   "packet ", "window ", "stream ", "match ",  "literal ",
                                  "the ",    "of ",     "and ",    "decoder ", "encoder ", "table\n",
                                  "rank ",   "byte ",   "a ",      "history "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        const char* w = words[rng() % 16];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

inline Bytes Random(size_t n, uint32_t seed = 7) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Text, random stretches, runs of one byte and long repeats, mixed.
inline Bytes Mixed(size_t n, uint32_t seed = 3) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        switch (rng() % 4) {
            case 0: { Bytes t = Text(200 + rng() % 2000, rng()); out.insert(out.end(), t.begin(), t.end()); break; }
            case 1: { Bytes r = Random(50 + rng() % 1500, rng()); out.insert(out.end(), r.begin(), r.end()); break; }
            case 2: out.insert(out.end(), 3 + rng() % 9000, static_cast<uint8_t>(rng())); break;
            default:
                if (out.size() > 100) {
                    const size_t from = rng() % (out.size() - 50);
                    const size_t len = std::min<size_t>(out.size() - from, 10 + rng() % 12000);
                    for (size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
                }
        }
    }
    out.resize(n);
    return out;
}

// Samples of 16 bits, little-endian, of a slow random walk with noise, the
// way an image or a measurement reads: repeats of three to five bytes at
// scattered distances, and most bytes literals.
inline Bytes Samples(size_t n, uint32_t seed = 5) {
    std::mt19937 rng(seed);
    Bytes out;
    int32_t level = 2048;
    while (out.size() < n) {
        level = std::clamp<int32_t>(level + static_cast<int32_t>(rng() % 9) - 4, 0, 4095);
        const uint32_t sample = static_cast<uint32_t>(level) + (rng() % 4 == 0 ? rng() % 8 : 0);
        out.push_back(static_cast<uint8_t>(sample));
        out.push_back(static_cast<uint8_t>(sample >> 8));
    }
    out.resize(n);
    return out;
}

// Machine code as an object file or an executable reads: instructions drawn
// from a few dozen short patterns with small little-endian displacements,
// functions padded to 16 bytes with runs of one byte, and functions copied
// from earlier ones with a few bytes changed (repeats of hundreds of bytes,
// which often run on to where a call's input ends).
inline Bytes MachineCode(size_t n, uint32_t seed = 9) {
    std::mt19937 rng(seed);
    std::vector<Bytes> patterns(48);
    for (Bytes& p : patterns) p = Random(1 + rng() % 4, rng());
    Bytes out;
    std::vector<std::pair<size_t, size_t>> functions;  // start, length
    while (out.size() < n) {
        const size_t start = out.size();
        if (functions.size() > 4 && rng() % 3 == 0) {
            const auto [from, length] = functions[rng() % functions.size()];
            for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
            for (uint32_t k = rng() % 4; k > 0; --k) out[start + rng() % length] = static_cast<uint8_t>(rng());
        } else {
            for (uint32_t k = 8 + rng() % 60; k > 0; --k) {
                const Bytes& p = patterns[std::min<uint32_t>(rng() % 48, rng() % 48)];
                out.insert(out.end(), p.begin(), p.end());
                if (rng() % 2 == 0) {
                    const uint32_t displacement = rng() % 3 == 0 ? rng() % 256 : rng() % 65536;
                    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(displacement >> (8 * b)));
                }
            }
        }
        out.insert(out.end(), 16 - out.size() % 16 + (rng() % 4 == 0 ? 16 * (rng() % 8) : 0),
                   rng() % 2 == 0 ? 0x00 : 0xCC);
        functions.push_back({start, out.size() - start});
    }
    out.resize(n);
    return out;
}

// Feeds `data` into an encoder's ring as a host does: up to limitPos, with a
// call of `compress` whenever the ring is full, and at every flush (each
// `message` bytes) until nothing is pending.  False as soon as `compress`
// returns false.
template <typename Compress>
bool FeedRing(RingWindow& w, const Bytes& data, size_t message, Compress&& compress) {
    size_t fed = 0;
    while (fed < data.size()) {
        const size_t messageEnd = std::min(data.size(), fed + message);
        while (fed < messageEnd) {
            const uint32_t room = w.limitPos - w.writePos;
            if (room == 0) {
                if (!compress()) return false;
                continue;
            }
            const uint32_t feed = static_cast<uint32_t>(std::min<size_t>(room, messageEnd - fed));
            for (uint32_t i = 0; i < feed; ++i) w.base[(w.writePos + i) & w.mask] = data[fed + i];
            w.writePos += feed;
            fed += feed;
        }
        while (w.writePos != w.readPos)
            if (!compress()) return false;
    }
    return true;
}

// One Compress call of either version with the rules every encoder keeps,
// whatever its format: the result is the bytes consumed, limitPos stays
// `limit` ahead of readPos, the packet fits its capacity and nothing is
// written past it, and a call with input pending consumes some of it, at
// most `mostConsumed`.  `buffer` holds capacity + 16 bytes.  The packet's
// bytes and what it consumed, or nothing when a rule broke so that the
// stream cannot go on.
struct Call {
    Bytes packet;
    uint32_t consumed = 0;
};

inline bool CompressCall(const ReducerProcs& procs, int32_t version, RingWindow& w, uint32_t limit, uint32_t capacity,
                         uint32_t mostConsumed, Bytes& buffer, const char* what, Call* call) {
    constexpr uint8_t kFill = 0xCC;
    constexpr uint32_t kGuardBytes = 16;
    std::fill(buffer.begin(), buffer.begin() + capacity + kGuardBytes, kFill);
    PacketBuffer packet{{0, 0, 0}, buffer.data(), static_cast<uint16_t>(capacity), 0};
    const uint32_t pending = w.writePos - w.readPos;
    const uint32_t before = w.readPos;
    const uint32_t result = procs.Compress(version, &w, &packet);
    const uint32_t consumed = w.readPos - before;
    EXPECT_EQ(result, consumed) << what;
    EXPECT_EQ(w.limitPos - w.readPos, limit) << what;
    EXPECT_LE(packet.length, capacity) << what;
    EXPECT_LE(consumed, std::min(pending, mostConsumed)) << what;
    EXPECT_GT(consumed, 0u) << what << ": no progress with " << pending << " pending";
    for (uint32_t i = capacity; i < capacity + kGuardBytes; ++i)
        if (buffer[i] != kFill) ADD_FAILURE() << what << ": written past capacity";
    if (consumed == 0 || packet.length > capacity) return false;
    call->packet.assign(buffer.begin(), buffer.begin() + packet.length);
    call->consumed = consumed;
    return true;
}

// `data` through the encoder in messages of `message` bytes, a flush after each.
inline Status EncodeMessages(Encoder& encoder, const Bytes& data, size_t message, std::vector<Bytes>* packets) {
    for (size_t at = 0; at < data.size(); at += message) {
        const size_t n = std::min(message, data.size() - at);
        if (Status s = encoder.encode(std::span<const uint8_t>(data.data() + at, n), packets); !s) return s;
    }
    return Status();
}

// The same messages after a reset, each written in random pieces of 1 to
// 3000 bytes and then flushed: the packets must not change.
inline Status EncodeInPieces(Encoder& encoder, const Bytes& data, size_t message, uint32_t seed,
                             std::vector<Bytes>* packets) {
    encoder.reset();
    std::mt19937 rng(seed);
    const auto keep = [&](auto packet) {
        packets->emplace_back(packet.begin(), packet.end());
        return true;
    };
    for (size_t at = 0; at < data.size(); at += message) {
        const size_t end = std::min(data.size(), at + message);
        for (size_t i = at; i < end;) {
            const size_t n = std::min<size_t>(end - i, 1 + rng() % 3000);
            if (Status s = encoder.write(std::span<const uint8_t>(data.data() + i, n), keep); !s) return s;
            i += n;
        }
        if (Status s = encoder.flush(keep); !s) return s;
    }
    return Status();
}

}  // namespace nuvreduc::test::inputs
