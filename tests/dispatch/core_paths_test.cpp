// core_paths_test.cpp - every instruction-set path of the linked core does
// what the portable path does, call for call.
//
// The golden digests pin each path's packets; here each path's decoders
// meet what a peer may send: valid streams, and the same streams with bits
// flipped, bytes cut off, headers replaced and packets of noise.  After
// every Expand the returned end, the window and the whole ring must equal
// the portable decoder's.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "nuvreduc/core.h"
#include "nuvreduc/stream.hpp"

namespace nuvreduc::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs two decoders side by side, one on the portable table and one on another path, and compares
// them after each packet. OtherPaths lists the paths that can run here, leaving out those whose
// table comes back null. PacketsOf encodes each input once with the portable table, Damaged spoils
// some of the packets, and a pair of RawDecoder objects expands the same bytes in the same order.
// State carries over from packet to packet, so both must start from fresh blocks for each kind of
// damage.
std::vector<int> OtherPaths() {
    std::vector<int> paths;
    for (int path = NUVREDUC_CORE_PATH_PORTABLE + 1; path < NUVREDUC_CORE_PATH_COUNT; ++path)
        if (nuvreduc_core_procs_for_path(path) != nullptr) paths.push_back(path);
    return paths;
}

TEST(CorePaths, TheDefaultTableIsThePathItNames) {
    const int path = nuvreduc_core_path();
    ASSERT_NE(nuvreduc_core_procs_for_path(path), nullptr);
    EXPECT_EQ(nuvreduc_core_procs(), nuvreduc_core_procs_for_path(path));
    ASSERT_NE(nuvreduc_core_procs_for_path(NUVREDUC_CORE_PATH_PORTABLE), nullptr);
    EXPECT_STREQ(nuvreduc_core_path_name(NUVREDUC_CORE_PATH_PORTABLE), "portable");
    EXPECT_STREQ(nuvreduc_core_path_name(NUVREDUC_CORE_PATH_BMI2), "bmi2");
    // One value below the range, the first one past its end and one far beyond: each must give
    // null, not an entry from outside the tables.
    for (int bad : {-1, NUVREDUC_CORE_PATH_COUNT, 1000}) {
        EXPECT_EQ(nuvreduc_core_procs_for_path(bad), nullptr) << bad;
        EXPECT_EQ(nuvreduc_core_path_name(bad), nullptr) << bad;
    }
    std::printf("paths run here: portable");
    for (int other : OtherPaths()) std::printf(", %s", nuvreduc_core_path_name(other));
    std::printf("; default %s\n", nuvreduc_core_path_name(path));
}

// Text with repeats near and far, runs, and noise: every token kind of both
// versions.
Bytes MixedInput(uint32_t seed, size_t size) {
    std::mt19937 random(seed);
    Bytes out;
    static const char* const kWords[] = {"the ", "packet ", "ring ", "window ", "of ", "and ", "\n"};
    while (out.size() < size) {
        switch (random() % 5) {
            case 0:
            case 1: {
                const char* word = kWords[random() % 7];
                out.insert(out.end(), word, word + std::strlen(word));
                break;
            }
            case 2: out.insert(out.end(), 1 + random() % 300, static_cast<uint8_t>(random())); break;
            case 3:
                for (uint32_t n = random() % 40; n != 0; --n) out.push_back(static_cast<uint8_t>(random()));
                break;
            default:
                if (out.size() > 64) {
                    // The remainder is at most out.size() - 2, so from is at least 1 and at most
                    // the last index. With 65 bytes written, from lies between 1 and 64, which is
                    // a distance of 64 down to 1.
                    const size_t from = out.size() - 1 - random() % std::min<size_t>(out.size() - 1, 30000);
                    const size_t length = 2 + random() % 200;
                    // Copies byte by byte from the growing vector, so a length beyond the distance
                    // reads bytes this loop has just added. At distance 1 it repeats the last
                    // byte.
                    for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
                }
        }
    }
    out.resize(size);
    return out;
}

std::vector<Bytes> PacketsOf(const StreamParams& params, const Bytes& input) {
    Status status;
    auto encoder = Encoder::Create(params, *nuvreduc_core_procs_for_path(NUVREDUC_CORE_PATH_PORTABLE), &status);
    EXPECT_TRUE(encoder) << status.message();
    std::vector<Bytes> packets;
    // EXPECT does not end the function, so a failed create leaves an empty list, which the
    // caller's ASSERT_FALSE then reports.
    if (encoder) {
        EXPECT_TRUE(encoder->encode(input, &packets).ok());
    }
    return packets;
}

// A decoder of one table on its own zero-filled block.
class RawDecoder {
public:
    // block_ is declared before window_ and filled before this body runs, as InitDecoder needs its
    // memory. The window's base points into that memory, so the object has to stay where it was
    // built.
    RawDecoder(const ReducerProcs& procs, int32_t version, uint32_t windowLog)
        : procs_(procs), version_(version), block_(procs.QueryDecoderSize(version, windowLog) + 64) {
        procs_.InitDecoder(version, &window_, windowLog, block_.data(), 0);
    }
    // Expands, then takes everything pending; the offset of the returned end.
    ptrdiff_t Expand(const Bytes& packet) {
        const uint8_t* end = procs_.Expand(version_, packet.data(), static_cast<uint32_t>(packet.size()), &window_);
        // The spans are dropped because the test compares the ring itself. Taking them still
        // matters: it moves the positions on, so the next packet finds its room free.
        uint8_t* start[2];
        uint32_t length[2];
        procs_.TakePending(&window_, start, length);
        return end - packet.data();
    }
    const RingWindow& window() const { return window_; }
    const Bytes& block() const { return block_; }

private:
    const ReducerProcs& procs_;
    int32_t version_;
    Bytes block_;
    RingWindow window_{};
};

// Damage of one packet: what a peer or a link may do to it.
Bytes Damaged(const Bytes& packet, uint32_t kind, std::mt19937& random) {
    Bytes out = packet;
    switch (kind) {
        case 0: break;
        case 1:
            // Flips one to three bits, each in a byte chosen afresh. Two draws may hit the same
            // bit and undo each other.
            for (uint32_t n = 1 + random() % 3; n != 0 && !out.empty(); --n)
                out[random() % out.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        // The remainder runs from 0 to the full size, so a packet may vanish entirely or stay
        // whole. Adding 1 also avoids a division by zero for an empty packet.
        case 2: out.resize(random() % (out.size() + 1)); break;
        case 3:
            if (out.size() >= 2) {
                out[0] = static_cast<uint8_t>(random());
                out[1] = static_cast<uint8_t>(random());
            }
            break;
        default:
            out.resize(random() % 600);
            for (uint8_t& byte : out) byte = static_cast<uint8_t>(random());
    }
    return out;
}

struct StreamCase {
    int32_t version;
    uint32_t windowLog;
    uint32_t maxPacket;
};

TEST(CorePaths, DecodersAgreeWithThePortableOneOnValidAndDamagedPackets) {
    const std::vector<int> paths = OtherPaths();
    if (paths.empty()) GTEST_SKIP() << "this build or processor has the portable path only";
    const StreamCase cases[] = {{1, 10, 300}, {1, 15, 1000}, {1, 15, 32769}, {2, 4, 200}, {2, 12, 1000},
                                {2, 16, 65535}};
    uint32_t seed = 1;
    for (const StreamCase& c : cases) {
        StreamParams params = DefaultParams(c.version);
        // For version 1 the case's windowLog serves as table log and decoder window log, while the
        // encoder's window stays at 15. {1, 10, 300} thus means tableLog 10, windowLog 15 and
        // decoderWindowLog 10.
        params.windowLog = c.version == 1 ? 15 : c.windowLog;
        params.tableLog = c.version == 1 ? c.windowLog : 0;
        params.decoderWindowLog = c.windowLog;
        params.maxPacket = c.maxPacket;
        params.level = 1;
        const std::vector<Bytes> packets = PacketsOf(params, MixedInput(seed, 200000));
        ASSERT_FALSE(packets.empty());
        for (int path : paths) {
            SCOPED_TRACE(testing::Message() << nuvreduc_core_path_name(path) << " v" << c.version << " log "
                                            << c.windowLog << " max " << c.maxPacket);
            for (uint32_t kind = 0; kind < 5; ++kind) {
                // Restarting the generator here gives each path the same damage. There are five
                // kinds and seeds step by 7, so no two combinations of case and kind share a seed.
                std::mt19937 random(seed * 7 + kind);
                RawDecoder portable(*nuvreduc_core_procs_for_path(NUVREDUC_CORE_PATH_PORTABLE), c.version,
                                    c.windowLog);
                RawDecoder other(*nuvreduc_core_procs_for_path(path), c.version, c.windowLog);
                for (size_t i = 0; i < packets.size(); ++i) {
                    // Damage falls on packets 1, 4, 7 and so on. The intact ones between them show
                    // whether both decoders also carry on alike after a bad packet.
                    const Bytes packet = Damaged(packets[i], kind != 0 && i % 3 == 1 ? kind : 0, random);
                    ASSERT_EQ(other.Expand(packet), portable.Expand(packet)) << "packet " << i << " damage " << kind;
                    // Compares the 12 bytes from readPos on in one go, which relies on the
                    // positions lying side by side in RingWindow. The base is left out, as each
                    // decoder has its own block.
                    ASSERT_EQ(std::memcmp(&other.window().readPos, &portable.window().readPos, 12), 0)
                        << "packet " << i << " damage " << kind;
                    // Covers the entire ring and not just the bytes that were pending, so a stray
                    // write elsewhere in it shows up too.
                    ASSERT_TRUE(std::equal(other.window().base, other.window().base + other.window().size,
                                           portable.window().base))
                        << "packet " << i << " damage " << kind;
                }
            }
        }
        ++seed;
    }
}

}  // namespace
}  // namespace nuvreduc::test
