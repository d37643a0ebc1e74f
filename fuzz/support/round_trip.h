// round_trip.h - one encoder and one decoder of a version, driven packet by
// packet, with every byte checked on the way out
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

namespace nuvreduc::fuzz {

struct RoundTripSetup {
    int32_t version;
    uint32_t encoderA;       // InitEncoder's a and b (version 1: tableLog, windowLog)
    uint32_t encoderB;
    uint32_t maxPacket;
    uint32_t decoderWindowLog;
    uint32_t encoderStart;   // running positions of the fresh windows
    uint32_t decoderStart;
    uint32_t minCapacity;        // smallest capacity of any packet
    uint32_t firstMinCapacity;   // smallest capacity of the first packet
    uint32_t maxCapacity;
    uint32_t pendingLimit;   // most input the host leaves pending
    const ReducerProcs* encoderProcs;  // the encoder's table; nullptr: the core's
};

// Streams `data` through a fresh encoder and decoder of `setup`, with feed
// sizes and capacities drawn from `prng`.  Aborts on the first broken
// contract or differing byte.
void RunRoundTrip(const RoundTripSetup& setup, const uint8_t* data, size_t size, Prng& prng);

}  // namespace nuvreduc::fuzz
