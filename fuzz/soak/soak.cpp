// soak.cpp - streams gigabytes through one encoder and one decoder and checks
// every byte
//
//   nuvreduc_soak --version 1|2 --bytes N[K|M|G] [--seed S] [--start-near-wrap]
//                 [--expect-wrap] [--level L]
//
// One stream per run, encoder to decoder in memory, through the reducer table
// of the statically linked core.  The input is a random mix of incompressible
// bytes, runs, small alphabets and repeats of earlier input at random
// distances; feed sizes and packet capacities vary from call to call.  The
// decoder's bytes are compared with the input as they come out, and XXH64 of
// both ends is compared at the end.  Past 4 GiB the running 32-bit positions
// wrap; version 1's encoder rebases its clock every 14 * 2^tableLog positions.
// --start-near-wrap starts both windows 1 MiB below 2^32 so that the wrap
// comes early; --expect-wrap fails a run in which the positions never wrapped
// (or, for version 1 level 1, the clock never rebased).  --level picks the
// encoder: 1 (the default) is the module's, 2..9 (version 2: 2) a level
// encoder of the library, 0 a level drawn from the seed.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "levels/levels.h"
#include "module/reducer_procs.h"
#include "nuvreduc.h"
#include "prng.h"

namespace {

using nuvreduc::fuzz::Prng;

constexpr uint32_t kNearWrap = 0xFFFFFFFFu - (1u << 20) + 1;

// The generated input is kept until the decoder has given it back.
constexpr size_t kHistoryBytes = size_t{1} << 23;
constexpr size_t kHistoryMask = kHistoryBytes - 1;
constexpr size_t kMostAhead = kHistoryBytes / 2;

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "nuvreduc_soak: %s\n", what);
    std::exit(1);
}

struct Options {
    uint32_t version = 1;
    uint64_t bytes = uint64_t{1} << 30;
    uint64_t seed = 1;
    bool startNearWrap = false;
    bool expectWrap = false;
    uint32_t level = 1;
};

uint64_t ParseSize(const char* text) {
    char* end = nullptr;
    uint64_t value = std::strtoull(text, &end, 10);
    switch (*end) {
        case 'K': value <<= 10; break;
        case 'M': value <<= 20; break;
        case 'G': value <<= 30; break;
        case '\0': break;
        default: Die("sizes are a number with an optional K, M or G");
    }
    return value;
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) Die("an option lacks its value");
            return argv[++i];
        };
        if (arg == "--version") o.version = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
        else if (arg == "--bytes") o.bytes = ParseSize(value());
        else if (arg == "--seed") o.seed = std::strtoull(value(), nullptr, 10);
        else if (arg == "--start-near-wrap") o.startNearWrap = true;
        else if (arg == "--expect-wrap") o.expectWrap = true;
        else if (arg == "--level") o.level = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
        else Die("usage: nuvreduc_soak --version 1|2 --bytes N[K|M|G] [--seed S] [--start-near-wrap] [--expect-wrap]"
                 " [--level L]");
    }
    if (o.version != 1 && o.version != 2) Die("--version is 1 or 2");
    if (o.level > (o.version == 2 ? nuvreduc::levels::kV2MaxLevel : nuvreduc::levels::kMaxLevel))
        Die("--level is 0..9 for version 1 and 0..2 for version 2");
    return o;
}

// The input generator: segments of different kinds written into the history
// ring, which the feeder and the checker read from.
class InputGenerator {
public:
    explicit InputGenerator(uint64_t seed) : prng_(seed), history_(kHistoryBytes) {}

    const uint8_t* history() const { return history_.data(); }
    uint64_t produced() const { return produced_; }

    // Appends one segment of at most `most` bytes.
    void Generate(uint64_t most) {
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(most, prng_.Skewed(1, 1u << 16)));
        switch (prng_.InRange(0, 9)) {
            case 0:
            case 1: Random(length); break;
            case 2: Run(length); break;
            case 3:
            case 4: SmallAlphabet(length); break;
            default: Repeat(length); break;
        }
    }

    void HashInto(XXH64_state_t* state, uint64_t from, uint64_t count) const {
        while (count != 0) {
            const size_t offset = from & kHistoryMask;
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, kHistoryBytes - offset));
            XXH64_update(state, history_.data() + offset, piece);
            from += piece;
            count -= piece;
        }
    }

    // Copies `count` bytes of the input from stream offset `from`.
    void CopyOut(uint64_t from, uint8_t* out, size_t count) const {
        while (count != 0) {
            const size_t offset = from & kHistoryMask;
            const size_t piece = std::min(count, kHistoryBytes - offset);
            std::memcpy(out, history_.data() + offset, piece);
            out += piece;
            from += piece;
            count -= piece;
        }
    }

    // Compares `count` bytes at `bytes` with the input from stream offset `from`.
    bool Matches(uint64_t from, const uint8_t* bytes, size_t count) const {
        while (count != 0) {
            const size_t offset = from & kHistoryMask;
            const size_t piece = std::min(count, kHistoryBytes - offset);
            if (std::memcmp(bytes, history_.data() + offset, piece) != 0) return false;
            bytes += piece;
            from += piece;
            count -= piece;
        }
        return true;
    }

private:
    void Put(uint8_t byte) { history_[produced_++ & kHistoryMask] = byte; }

    void Random(uint32_t length) {
        for (uint32_t i = 0; i < length; i += 8) {
            uint64_t word = prng_.Next();
            for (uint32_t k = 0; k < 8 && i + k < length; ++k, word >>= 8) Put(static_cast<uint8_t>(word));
        }
    }
    void Run(uint32_t length) {
        const auto byte = static_cast<uint8_t>(prng_.Next());
        for (uint32_t i = 0; i < length; ++i) Put(byte);
    }
    void SmallAlphabet(uint32_t length) {
        uint8_t alphabet[32];
        const uint32_t symbols = prng_.InRange(2, 32);
        for (uint32_t i = 0; i < symbols; ++i) alphabet[i] = static_cast<uint8_t>(prng_.Next());
        for (uint32_t i = 0; i < length; ++i) Put(alphabet[prng_.Next() % symbols]);
    }
    // A repeat of earlier input, now and then with a changed byte.
    void Repeat(uint32_t length) {
        if (produced_ == 0) return Random(length);
        const uint64_t reach = std::min<uint64_t>(produced_, 1u << 18);
        const uint64_t distance = prng_.Skewed(1, static_cast<uint32_t>(reach));
        const uint32_t noise = prng_.InRange(0, 3) == 0 ? prng_.InRange(16, 4096) : 0;
        for (uint32_t i = 0; i < length; ++i) {
            uint8_t byte = history_[(produced_ - distance) & kHistoryMask];
            if (noise != 0 && prng_.Next() % noise == 0) byte ^= static_cast<uint8_t>(prng_.Next() | 1);
            Put(byte);
        }
    }

    Prng prng_;
    std::vector<uint8_t> history_;
    uint64_t produced_ = 0;
};

// The parameters of one stream, drawn from the seed.
struct StreamSetup {
    uint32_t encoderA, encoderB, maxPacket, decoderWindowLog;
    uint32_t minCapacity, firstMinCapacity, baseCapacity, maxCapacity;
    uint32_t pendingLimit;
};

StreamSetup DrawSetup(uint32_t version, Prng& prng) {
    StreamSetup s{};
    if (version == 1) {
        const uint32_t tableLog = prng.InRange(10, 15);
        const uint32_t windowLog = prng.InRange(10, 15);
        s.encoderA = tableLog;
        s.encoderB = windowLog;
        s.maxPacket = prng.InRange(64, 16384);
        s.decoderWindowLog = prng.InRange(std::max(tableLog, windowLog), 15);
        s.minCapacity = s.firstMinCapacity = 2;
        s.maxCapacity = NUVREDUC_V1_MAX_CAPACITY;
        s.pendingLimit = uint32_t{1} << windowLog;
    } else {
        const uint32_t windowLog = prng.InRange(8, 20);
        s.encoderA = windowLog;
        s.encoderB = 0;
        s.maxPacket = prng.InRange(64, 65535);
        s.decoderWindowLog = windowLog;
        s.minCapacity = 6;
        s.firstMinCapacity = 10;
        s.maxCapacity = s.maxPacket;
        s.pendingLimit = 65535;
    }
    s.baseCapacity = prng.InRange(std::max(s.firstMinCapacity, s.maxCapacity / 4), s.maxCapacity);
    return s;
}

struct Totals {
    uint64_t packets = 0;
    uint64_t packetBytes = 0;
    uint64_t positionWraps = 0;
    uint64_t clockRebases = 0;
};

int Soak(const Options& options) {
    const auto version = static_cast<int32_t>(options.version);
    Prng prng(options.seed * 0x2545F4914F6CDD1Du + options.version);
    StreamSetup setup = DrawSetup(options.version, prng);
    const uint32_t maxLevel = version == 2 ? nuvreduc::levels::kV2MaxLevel : nuvreduc::levels::kMaxLevel;
    const uint32_t level = options.level != 0 ? options.level : prng.InRange(1, maxLevel);
    const ReducerProcs& procs =
        level == 1 ? nuvreduc::module::TheReducerProcs() : *nuvreduc::levels::LevelProcs(version, level);
    // A version 1 level encoder's first size argument is the decoder's
    // windowLog; version 2's levels size and initialise as its module does.
    if (level != 1 && version == 1) setup.encoderA = setup.decoderWindowLog;
    InputGenerator input(prng.Next());

    std::vector<uint8_t> encoderBlock(procs.QueryEncoderSize(version, setup.encoderA, setup.encoderB) + 16, 0);
    std::vector<uint8_t> decoderBlock(procs.QueryDecoderSize(version, setup.decoderWindowLog) + 16, 0);
    RingWindow encoder{};
    RingWindow decoder{};
    procs.InitEncoder(version, &encoder, setup.encoderA, setup.encoderB, encoderBlock.data(), setup.maxPacket);
    procs.InitDecoder(version, &decoder, setup.decoderWindowLog, decoderBlock.data(), 0);
    if (options.startNearWrap) {
        const uint32_t limit = encoder.limitPos - encoder.readPos;
        encoder.readPos = encoder.writePos = kNearWrap;
        encoder.limitPos = kNearWrap + limit;
        // Version 1 sends distances only, so its decoder may start elsewhere;
        // version 2 predictions name ring offsets, so both sides start alike.
        const uint32_t decoderStart = options.version == 1 ? kNearWrap - 12345 : kNearWrap;
        const uint32_t decoderLimit = decoder.limitPos - decoder.readPos;
        decoder.readPos = decoder.writePos = decoderStart;
        decoder.limitPos = decoderStart + decoderLimit;
    }
    const uint32_t limit = std::min(encoder.limitPos - encoder.readPos, setup.pendingLimit);
    std::printf("soak v%u level %u seed %" PRIu64 ": a=%u b=%u maxPacket=%u decoderWindowLog=%u capacity %u..%u (base %u)"
                " pending limit %u, %" PRIu64 " bytes, start %08x\n",
                options.version, level, options.seed, setup.encoderA, setup.encoderB, setup.maxPacket,
                setup.decoderWindowLog, setup.minCapacity, setup.maxCapacity, setup.baseCapacity, limit,
                options.bytes, encoder.readPos);

    XXH64_state_t sentHash;
    XXH64_state_t restoredHash;
    XXH64_reset(&sentHash, 0);
    XXH64_reset(&restoredHash, 0);
    std::vector<uint8_t> packet(65536);
    Totals totals;
    uint64_t fed = 0;
    uint64_t restored = 0;
    uint64_t nextReport = uint64_t{1} << 30;
    bool first = true;
    const uint32_t* clock = options.version == 1 && level == 1
                                ? reinterpret_cast<const uint32_t*>(encoder.base + encoder.size) + 1
                                : nullptr;

    while (restored < options.bytes) {
        // Feed: usually up to the pending limit, now and then a little.
        const uint32_t pending = encoder.writePos - encoder.readPos;
        const uint32_t room = limit - pending;
        uint64_t feed = prng.InRange(0, 4) != 0 ? room : prng.Skewed(0, room);
        feed = std::min(feed, options.bytes - fed);
        while (input.produced() < fed + feed && input.produced() - restored < kMostAhead) {
            input.Generate(options.bytes - input.produced());
        }
        feed = std::min(feed, input.produced() - fed);
        for (uint64_t done = 0; done < feed;) {
            const uint32_t offset = encoder.writePos & encoder.mask;
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(feed - done, encoder.size - offset));
            input.CopyOut(fed + done, encoder.base + offset, piece);
            const uint32_t before = encoder.writePos;
            encoder.writePos += static_cast<uint32_t>(piece);
            if (encoder.writePos < before) ++totals.positionWraps;
            done += piece;
        }
        input.HashInto(&sentHash, fed, feed);
        fed += feed;

        const uint32_t low = first ? setup.firstMinCapacity : setup.minCapacity;
        const uint32_t pick = prng.InRange(0, 19);
        const uint32_t capacity = pick == 0 ? prng.Skewed(low, setup.maxCapacity)
                                  : pick == 1 ? prng.InRange(low, setup.maxCapacity)
                                              : setup.baseCapacity;
        PacketBuffer out{{0, 0, 0}, packet.data(), static_cast<uint16_t>(capacity), 0};
        const uint32_t readBefore = encoder.readPos;
        const uint32_t clockBefore = clock != nullptr ? *clock : 0;
        procs.Compress(version, &encoder, &out);
        if (clock != nullptr && *clock < clockBefore) ++totals.clockRebases;
        first = false;
        const uint32_t consumed = encoder.readPos - readBefore;
        if (out.length > capacity) Die("a packet is longer than its capacity");
        ++totals.packets;
        totals.packetBytes += out.length;

        const uint32_t decoderBefore = decoder.writePos;
        if (procs.Expand(version, packet.data(), out.length, &decoder) == nullptr) {
            std::fprintf(stderr, "packet %" PRIu64 " (%u bytes) refused at stream offset %" PRIu64 "\n",
                         totals.packets, out.length, restored);
            return 1;
        }
        if (decoder.writePos - decoderBefore != consumed) {
            std::fprintf(stderr, "packet %" PRIu64 " expanded to %u bytes, not %u\n", totals.packets,
                         decoder.writePos - decoderBefore, consumed);
            return 1;
        }
        uint8_t* spanStart[2];
        uint32_t spanLength[2];
        const uint32_t spans = procs.TakePending(&decoder, spanStart, spanLength);
        for (uint32_t i = 0; i < spans; ++i) {
            if (!input.Matches(restored, spanStart[i], spanLength[i])) {
                std::fprintf(stderr, "packet %" PRIu64 ": bytes differ within stream offsets %" PRIu64
                             " to %" PRIu64 "\n", totals.packets, restored, restored + spanLength[i]);
                return 1;
            }
            XXH64_update(&restoredHash, spanStart[i], spanLength[i]);
            restored += spanLength[i];
        }
        if (restored >= nextReport) {
            std::fprintf(stderr, "v%u: %" PRIu64 " MiB\n", options.version, restored >> 20);
            nextReport += uint64_t{1} << 30;
        }
    }

    const uint64_t sent = XXH64_digest(&sentHash);
    const uint64_t back = XXH64_digest(&restoredHash);
    char rebases[48] = "";
    if (options.version == 1) std::snprintf(rebases, sizeof rebases, ", %" PRIu64 " clock rebases", totals.clockRebases);
    std::printf("soak v%u: %" PRIu64 " bytes in %" PRIu64 " packets of %" PRIu64 " bytes (%.3f), %" PRIu64
                " position wraps%s, XXH64 %016" PRIx64 " / %016" PRIx64 "\n",
                options.version, restored, totals.packets, totals.packetBytes,
                static_cast<double>(totals.packetBytes) / static_cast<double>(restored ? restored : 1),
                totals.positionWraps, rebases, sent, back);
    if (sent != back || fed != restored) Die("the two ends differ");
    if (options.expectWrap && totals.positionWraps == 0) Die("the positions never wrapped");
    if (options.expectWrap && clock != nullptr && totals.clockRebases == 0) Die("the clock never rebased");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return Soak(ParseOptions(argc, argv)); }
