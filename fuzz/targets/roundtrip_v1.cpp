// roundtrip_v1.cpp - fuzz target: version 1 encoder to decoder, every byte checked
//
// Input: byte 0 tableLog (10 + b % 6); byte 1 encoder windowLog (6 + b % 10);
// byte 2 extra decoder windowLog above the smallest that works; bytes 3..4
// maxPacket; byte 5 flags (bit 0: start both windows near 2^32, bit 1: let
// capacities run to 65535, beyond the 32769 that the format uses; bits 2..7:
// the encoder's level, 1 + value % 9, level 1 the module's own); byte 6 a
// repeat count (1 + b % 8); bytes 7..10 the seed of feed sizes and
// capacities.  The rest, repeated, is the data.
//
// The decoder ring must hold every distance (2^tableLog) and every packet's
// bytes (at most the encoder's pending limit, which is at most its ring).  A
// level encoder takes the decoder's windowLog as its distance limit and
// keeps its pending limit within the decoder's ring by itself.
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "levels/levels.h"
#include "round_trip.h"

using namespace nuvreduc::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const uint32_t tableLog = 10 + in.Byte() % 6;
    const uint32_t encoderWindowLog = 6 + in.Byte() % 10;
    const uint32_t smallest = std::max(tableLog, encoderWindowLog);
    const uint32_t decoderWindowLog = smallest + in.Byte() % (16 - smallest);
    const uint32_t maxPacket = std::max<uint32_t>(1, in.Word());  // 0 would allow no input at all
    const uint8_t flags = in.Byte();
    const uint32_t repeat = 1 + in.Byte() % 8;
    Prng prng(in.Dword());
    const std::vector<uint8_t> stream = in.RestRepeated(repeat);

    RoundTripSetup setup{};
    setup.version = REDUCER_V1;
    setup.encoderA = tableLog;
    setup.encoderB = encoderWindowLog;
    setup.maxPacket = maxPacket;
    setup.decoderWindowLog = decoderWindowLog;
    setup.encoderStart = (flags & 1) ? kNearWrap + static_cast<uint32_t>(prng.Next() % 4096) : 0;
    setup.decoderStart = (flags & 1) ? kNearWrap - static_cast<uint32_t>(prng.Next() % 65536) : 0;
    setup.minCapacity = (flags & 2) ? 0 : 2;
    setup.firstMinCapacity = setup.minCapacity;
    setup.maxCapacity = (flags & 2) ? 65535 : NUVREDUC_V1_MAX_CAPACITY;
    setup.pendingLimit = uint32_t{1} << encoderWindowLog;
    const uint32_t level = 1 + (flags >> 2) % nuvreduc::levels::kMaxLevel;
    if (level != 1) {
        setup.encoderProcs = nuvreduc::levels::LevelProcs(level);
        setup.encoderA = decoderWindowLog;
    }
    RunRoundTrip(setup, stream.data(), stream.size(), prng);
    return 0;
}
