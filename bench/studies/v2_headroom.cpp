// v2_headroom.cpp - nuvbench_v2_headroom: what a version 2 encoder could
// gain by declining or shortening predicted matches
//
// usage: nuvbench_v2_headroom FILE HORIZON MAX_BYTES
//
// Version 2's decoder follows the encoder's choices: at a predicted match it
// reads a flag, and a match may be declined (flag 0 and a literal although
// the bytes agree) or sent shorter than the bytes agree (the follow-up
// literal then codes the next byte).  Both sides update the prediction slot
// at every coding step and the rank list at every literal, so any choice
// keeps them in sync.  This program simulates the coding steps on one flat
// segment (the first MAX_BYTES of FILE; windowLog 24's hash; no packets,
// chunks or gain test; the distance test taken as "an earlier offset") and
// counts their bits twice: with every match at full length, as the encoder
// sends it, and choosing at every predicted match between full length,
// declining, lengths 1 to 3, full length - 1 and 10 by the exact bits of the
// choice followed by the full-length coding of the next HORIZON bytes (the
// models are restored after each trial).  An estimate of the headroom, not
// an encoder: it writes no packets.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "reducer2/rank_code.h"
#include "reducer2/rank_list.h"

namespace {

using nuvreduc::v2::RankCodeTable;

constexpr uint32_t kWindowLog = 24;
constexpr int kFullLength = -1;
constexpr int kDecline = 0;

struct Models {
    uint8_t rankOf[256];
    uint8_t symbolAt[256];
    std::vector<uint32_t> slots;
    uint32_t hashShift;
    uint32_t hashMask;
    std::vector<std::pair<uint32_t, uint32_t>>* undo = nullptr;  // slot writes of a trial

    Models() : slots(size_t{1} << (kWindowLog - 3)), hashShift((35 - kWindowLog) | 1),
               hashMask((1u << (kWindowLog - 3)) - 1) {
        for (uint32_t i = 0; i < 256; ++i) rankOf[i] = symbolAt[i] = static_cast<uint8_t>(i);
    }
};

// The input with four zero bytes in front, so that every context is defined.
struct Input {
    std::vector<uint8_t> padded;
    const uint8_t* bytes;
    uint32_t size;

    uint32_t ContextAt(uint32_t o) const {
        const uint8_t* p = bytes + o;
        return uint32_t{p[-1]} << 24 | uint32_t{p[-2]} << 16 | uint32_t{p[-3]} << 8;
    }
    uint32_t RepeatLength(uint32_t from, uint32_t o) const {
        uint32_t n = 0;
        while (o + n < size && bytes[from + n] == bytes[o + n]) ++n;
        return n;
    }
};

uint32_t SlotIndex(const Models& m, uint32_t context) {
    return ((context >> 8) ^ (context >> m.hashShift)) & m.hashMask;
}

uint32_t LiteralBits(Models& m, uint8_t symbol) {
    const uint32_t rank = m.rankOf[symbol];
    nuvreduc::v2::UpdateRank(m.rankOf, m.symbolAt, symbol, rank);
    return RankCodeTable.entry[rank] & 15;
}

// matchFlag included.
uint32_t MatchBits(uint32_t length) {
    return length <= 3 ? 3 : length <= 10 ? 6 : length <= 41 ? 11 : length <= 296 ? 19 : 35;
}

// The predicted repeat's full length at o, 0 without a usable prediction.
uint32_t PredictedLength(const Models& m, const Input& in, uint32_t o) {
    const uint32_t context = in.ContextAt(o);
    const uint32_t pred = context ^ m.slots[SlotIndex(m, context)];
    if (pred >= o || in.bytes[pred] != in.bytes[o]) return 0;
    return in.RepeatLength(pred, o);
}

// One coding step at o with `choice` (kFullLength, kDecline or a length no
// longer than the repeat); returns its bits and advances o.
uint32_t CodingStep(Models& m, const Input& in, uint32_t& o, int choice) {
    const uint32_t context = in.ContextAt(o);
    const uint32_t index = SlotIndex(m, context);
    if (m.undo) m.undo->push_back({index, m.slots[index]});
    const uint32_t pred = context ^ m.slots[index];
    m.slots[index] = context ^ o;
    if (pred >= o) return LiteralBits(m, in.bytes[o++]);
    if (in.bytes[pred] != in.bytes[o] || choice == kDecline) return 1 + LiteralBits(m, in.bytes[o++]);
    const uint32_t length = choice == kFullLength ? in.RepeatLength(pred, o) : static_cast<uint32_t>(choice);
    uint32_t bits = MatchBits(length);
    o += length;
    if (o != in.size) bits += LiteralBits(m, in.bytes[o++]);
    return bits;
}

// The bits of `choice` at o and of the full-length coding up to `target`,
// less the overshoot valued at `bitsPerByte`; the models are left as found.
double TrialBits(Models& m, const Input& in, uint32_t o, int choice, uint32_t target, double bitsPerByte) {
    uint8_t rankOf[256], symbolAt[256];
    memcpy(rankOf, m.rankOf, sizeof rankOf);
    memcpy(symbolAt, m.symbolAt, sizeof symbolAt);
    std::vector<std::pair<uint32_t, uint32_t>> undo;
    m.undo = &undo;
    double bits = CodingStep(m, in, o, choice);
    while (o < target) bits += CodingStep(m, in, o, kFullLength);
    bits -= (o - target) * bitsPerByte;
    for (size_t k = undo.size(); k-- > 0;) m.slots[undo[k].first] = undo[k].second;
    memcpy(m.rankOf, rankOf, sizeof rankOf);
    memcpy(m.symbolAt, symbolAt, sizeof symbolAt);
    m.undo = nullptr;
    return bits;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: nuvbench_v2_headroom FILE HORIZON MAX_BYTES\n");
        return 2;
    }
    const uint32_t horizon = static_cast<uint32_t>(atoi(argv[2]));
    std::ifstream file(argv[1], std::ios::binary);
    std::vector<uint8_t> content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    content.resize(std::min<size_t>(content.size(), strtoull(argv[3], nullptr, 10)));
    Input in;
    in.padded.assign(4, 0);
    in.padded.insert(in.padded.end(), content.begin(), content.end());
    in.bytes = in.padded.data() + 4;
    in.size = static_cast<uint32_t>(content.size());
    if (in.size == 0) return 0;

    Models full;
    uint64_t fullBits = 0;
    for (uint32_t o = 0; o < in.size;) fullBits += CodingStep(full, in, o, kFullLength);
    const double bitsPerByte = double(fullBits) / in.size;

    Models m;
    uint64_t bits = 0, declined = 0, shortened = 0;
    for (uint32_t o = 0; o < in.size;) {
        const uint32_t repeat = PredictedLength(m, in, o);
        int best = kFullLength;
        if (repeat != 0) {
            std::vector<int> choices = {kFullLength, kDecline};
            for (uint32_t length = 1; length < repeat && length <= 3; ++length) choices.push_back(int(length));
            if (repeat > 4) choices.push_back(int(repeat - 1));
            if (repeat > 11) choices.push_back(10);
            const uint32_t target = std::min(o + repeat + 1 + horizon, in.size);
            double fewest = 1e300;
            for (int choice : choices) {
                const double b = TrialBits(m, in, o, choice, target, bitsPerByte);
                if (b < fewest - 1e-9) fewest = b, best = choice;
            }
            declined += best == kDecline;
            shortened += best > 0;
        }
        bits += CodingStep(m, in, o, best);
    }
    printf("%s horizon %u, %u bytes: full length %.0f bytes, with choices %.0f bytes, gain %.2f %% "
           "(%llu matches declined, %llu shortened)\n",
           argv[1], horizon, in.size, fullBits / 8.0, bits / 8.0, 100.0 * (1.0 - double(bits) / fullBits),
           (unsigned long long)declined, (unsigned long long)shortened);
    return 0;
}
