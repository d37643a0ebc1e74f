// packet_cases.h - the fixed inputs and stream parameters whose packets the
// Windows and the Linux module files must produce byte for byte alike
//
// Both sides of the comparison (the check program under wine with
// NUVREDUC.dll, and the same program on Linux with NUVREDUC.so) build their
// cases from this one header, so the inputs and parameters cannot drift
// apart.  Every input comes from a fixed 32-bit generator: no clock, no
// library random source, no platform-dependent type widths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nuvreduc.h"

namespace nuvreduc::crosscheck {

// xorshift32: the same sequence on every platform.
class InputGenerator {
public:
    explicit InputGenerator(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }

private:
    uint32_t state_;
};

inline void AppendWord(std::vector<uint8_t>& out, InputGenerator& gen) {
    static const char* const kWords[] = {
        "the",    "ring",   "packet", "window", "stream", "of",     "a",       "match",  "literal",
        "rank",   "table",  "and",    "to",     "bytes",  "encoder", "decoder", "host",   "module",
        "is",     "each",   "position", "context", "length", "distance", "block", "pending",
    };
    constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];
    for (const char* c = kWords[gen.Below(kWordCount)]; *c; ++c) out.push_back(static_cast<uint8_t>(*c));
    const uint32_t r = gen.Below(16);
    out.push_back(r == 0 ? '\n' : r == 1 ? ',' : r == 2 ? '.' : ' ');
}

// Word salad with punctuation and line ends: many short and medium repeats.
inline std::vector<uint8_t> TextInput(size_t n, uint32_t seed) {
    InputGenerator gen(seed);
    std::vector<uint8_t> out;
    while (out.size() < n) AppendWord(out, gen);
    out.resize(n);
    return out;
}

inline std::vector<uint8_t> RandomInput(size_t n, uint32_t seed) {
    InputGenerator gen(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen.Next() >> 24);
    return out;
}

// Stretches of runs, text, noise and copies of earlier stretches from near
// and far back (up to 40000 bytes), so that matches of every length class
// and distance class occur and the rings wrap many times.
inline std::vector<uint8_t> MixedInput(size_t n, uint32_t seed) {
    InputGenerator gen(seed);
    std::vector<uint8_t> out;
    while (out.size() < n) {
        switch (gen.Below(5)) {
            case 0: out.insert(out.end(), 1 + gen.Below(400), static_cast<uint8_t>(gen.Next())); break;
            case 1:
                for (uint32_t i = gen.Below(12); i-- > 0;) AppendWord(out, gen);
                break;
            case 2:
                for (uint32_t i = 1 + gen.Below(64); i-- > 0;) out.push_back(static_cast<uint8_t>(gen.Next()));
                break;
            default: {
                if (out.size() < 4) break;
                const size_t distance = 1 + gen.Below(static_cast<uint32_t>(out.size() < 40000 ? out.size() : 40000));
                const size_t length = 3 + gen.Below(gen.Below(8) == 0 ? 9000 : 300);
                for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
                break;
            }
        }
    }
    out.resize(n);
    return out;
}

struct NamedInput {
    std::string name;
    std::vector<uint8_t> bytes;
};

inline std::vector<NamedInput> PacketInputs() {
    std::vector<NamedInput> inputs;
    inputs.push_back({"empty", {}});
    inputs.push_back({"one-byte", {0x61}});
    inputs.push_back({"abc-repeated", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}});
    inputs.push_back({"zeros", std::vector<uint8_t>(20000, 0)});
    inputs.push_back({"text", TextInput(33001, 1)});
    inputs.push_back({"random", RandomInput(16391, 2)});
    inputs.push_back({"mixed", MixedInput(49157, 3)});
    return inputs;
}

// One stream: the parameters of its encoder and decoder, and the room the
// host gives every packet.  Version 1 reads `tableLog` and `windowLog`
// (encoder ring) and its decoder ring is `decoderWindowLog`, at least the
// table's reach and large enough for one packet's bytes; version 2 uses
// `windowLog` on both sides.
struct StreamParams {
    const char* name;
    int32_t version;
    uint32_t tableLog;
    uint32_t windowLog;
    uint32_t decoderWindowLog;
    uint32_t maxPacket;
    uint16_t capacity;
};

inline constexpr StreamParams kStreamParams[] = {
    // name       version     t   w   dw  maxPacket capacity
    {"v1-t12-w14", REDUCER_V1, 12, 14, 14, 2000, 2000},
    {"v1-t10-w12", REDUCER_V1, 10, 12, 12, 1000, 1000},  // rebases its clock within the longer inputs
    {"v1-t15-w15", REDUCER_V1, 15, 15, 15, 8000, 8000},
    {"v1-t11-w13-small", REDUCER_V1, 11, 13, 13, 120, 100},
    {"v1-t10-w10-stored", REDUCER_V1, 10, 10, 10, 64, 11},  // too little room for tokens: stored packets
    {"v2-w12", REDUCER_V2, 0, 12, 12, 600, 600},
    {"v2-w14", REDUCER_V2, 0, 14, 14, 2000, 2000},
    {"v2-w16", REDUCER_V2, 0, 16, 16, 4000, 4000},  // factor 5 for the pending limit
    {"v2-w13-small", REDUCER_V2, 0, 13, 13, 1000, 200},
    {"v2-w10-tiny", REDUCER_V2, 0, 10, 10, 64, 24},
};

}  // namespace nuvreduc::crosscheck
