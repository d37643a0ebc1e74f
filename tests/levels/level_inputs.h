// level_inputs.h - the inputs the level tests compress: word text, random
// bytes, and a mix of text, random stretches, runs and long repeats
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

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

}  // namespace nuvreduc::test::inputs
