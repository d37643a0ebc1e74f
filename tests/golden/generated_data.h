// generated_data.h - test inputs from fixed seeds, the same bytes on every
// platform
//
// Every input comes from a fixed 32-bit generator: no clock, no library
// random source, no platform-dependent type widths, so a build for i386,
// Windows or a big-endian target generates exactly the bytes that the
// x86_64 build does.  Each generator fills a std::vector by default, or
// any container with its push_back, insert, resize and size: the
// freestanding check program of tests/i486 has no C++ library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuvreduc::testdata {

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

template <class Bytes>
inline void AppendWord(Bytes& out, InputGenerator& gen) {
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
template <class Bytes = std::vector<uint8_t>>
inline Bytes TextInput(size_t n, uint32_t seed) {
    InputGenerator gen(seed);
    Bytes out;
    while (out.size() < n) AppendWord(out, gen);
    out.resize(n);
    return out;
}

template <class Bytes = std::vector<uint8_t>>
inline Bytes RandomInput(size_t n, uint32_t seed) {
    InputGenerator gen(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen.Next() >> 24);
    return out;
}

// Stretches of runs, text, noise and copies of earlier stretches from near
// and far back (up to 40000 bytes), so that matches of every length class
// and distance class occur and the rings wrap many times.
template <class Bytes = std::vector<uint8_t>>
inline Bytes MixedInput(size_t n, uint32_t seed) {
    InputGenerator gen(seed);
    Bytes out;
    while (out.size() < n) {
        switch (gen.Below(5)) {
            case 0: {
                // Two draws, so two statements: the order in which a call's
                // arguments are evaluated differs between compilers.
                const uint8_t value = static_cast<uint8_t>(gen.Next());
                out.insert(out.end(), 1 + gen.Below(400), value);
                break;
            }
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

// Fixed-size records as a program might write them: a counter, small
// integers, a few flag bytes, little-endian words that change slowly, and
// now and then a stretch of noise.  Matches are short and sit at
// distances of a record length or its multiples.
template <class Bytes = std::vector<uint8_t>>
inline Bytes BinaryInput(size_t n, uint32_t seed) {
    InputGenerator gen(seed);
    Bytes out;
    uint32_t counter = gen.Next(), level = gen.Next();
    while (out.size() < n) {
        if (gen.Below(32) == 0) {
            for (uint32_t i = 8 + gen.Below(120); i-- > 0;) out.push_back(static_cast<uint8_t>(gen.Next()));
            continue;
        }
        counter += 1 + gen.Below(3);
        level += gen.Below(512) - 256;
        const uint32_t words[3] = {counter, level, gen.Below(100)};
        for (uint32_t word : words)
            for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(word >> shift));
        out.push_back(static_cast<uint8_t>(gen.Below(4)));
        out.push_back(0);
        out.push_back(gen.Below(8) == 0 ? 0xFF : 0x00);
        out.push_back(0x7F);
    }
    out.resize(n);
    return out;
}

// Runs of one byte and of two or three alternating bytes, mostly short,
// some thousands of bytes long.
template <class Bytes = std::vector<uint8_t>>
inline Bytes RunsInput(size_t n, uint32_t seed) {
    InputGenerator gen(seed);
    Bytes out;
    while (out.size() < n) {
        const uint32_t length = 1 + gen.Below(gen.Below(6) == 0 ? 6000 : 40);
        const uint32_t period = 1 + gen.Below(3);
        const uint8_t a = static_cast<uint8_t>(gen.Next()), b = static_cast<uint8_t>(gen.Next());
        for (uint32_t i = 0; i < length; ++i) out.push_back(i % period == 0 ? a : b);
    }
    out.resize(n);
    return out;
}

}  // namespace nuvreduc::testdata
