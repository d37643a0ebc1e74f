// roundtrip_v2.cpp - fuzz target: version 2 encoder to decoder, every byte checked
//
// Input: byte 0 windowLog (4 + b % 14, so 4 to 17); bytes 1..2 maxPacket (10
// or more); byte 3 flags (bit 0: start both windows at the same position near
// 2^32; bit 1: the encoder of level 2, or of level 3 with bit 2, instead of
// the module's); byte 4 a repeat count (1 + b % 8); bytes 5..8 the seed of
// feed sizes and capacities.  The rest, repeated, is the data.
//
// Both sides share windowLog and, since predictions name ring offsets, the
// same start position.  Capacities run from the minimum (10 for the first
// packet, 6 later) to maxPacket; pending input stays within limitPos and
// 65535 bytes.
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "levels/levels.h"
#include "round_trip.h"

using namespace nuvreduc::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const uint32_t windowLog = 4 + in.Byte() % 14;
    const uint32_t maxPacket = std::max<uint32_t>(10, in.Word());
    const uint8_t flags = in.Byte();
    const uint32_t repeat = 1 + in.Byte() % 8;
    Prng prng(in.Dword());
    const std::vector<uint8_t> stream = in.RestRepeated(repeat);

    RoundTripSetup setup{};
    setup.version = REDUCER_V2;
    setup.encoderA = windowLog;
    setup.encoderB = 0;
    setup.maxPacket = maxPacket;
    setup.decoderWindowLog = windowLog;
    setup.encoderStart = (flags & 1) ? kNearWrap + static_cast<uint32_t>(prng.Next() % 65536) : 0;
    setup.decoderStart = setup.encoderStart;
    setup.minCapacity = 6;
    setup.firstMinCapacity = 10;
    setup.maxCapacity = maxPacket;
    setup.pendingLimit = 65535;
    if (flags & 2) setup.encoderProcs = nuvreduc::levels::LevelProcs(REDUCER_V2, (flags & 4) ? 3 : 2);
    RunRoundTrip(setup, stream.data(), stream.size(), prng);
    return 0;
}
