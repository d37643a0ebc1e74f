// reducer_routing.h - the reducer operations routed by algorithm number, over
// a chosen set of coders
//
// Only the low 8 bits of `version` count.  The sizing operations serve 1 and
// 2 and answer 0 for anything else; the other routed operations send 1 to
// version 1 and every other value to version 2.  Each routed call passes its
// arguments on unchanged and does nothing before or after.
//
// The module file routes to the portable coders.  The linked library builds
// further tables from the same routing over coders compiled for other
// instruction sets (src/dispatch), so every table answers the same sizes and
// initialises the same blocks; only Compress and Expand differ between them.
#pragma once

#include "nuvreduc.h"
#include "ring/take_pending.h"

namespace nuvreduc::module {

constexpr uint32_t AlgorithmOf(int32_t version) { return static_cast<uint32_t>(version) & 0xFF; }
constexpr bool IsVersion1(int32_t version) { return AlgorithmOf(version) == REDUCER_V1; }

uint32_t QueryEncoderSize(int32_t version, uint32_t a, uint32_t b);
uint32_t QueryDecoderSize(int32_t version, uint32_t a);
uint32_t InitEncoder(int32_t version, RingWindow* window, uint32_t a, uint32_t b, void* memory,
                     uint32_t maxPacket);
uint32_t InitDecoder(int32_t version, RingWindow* window, uint32_t windowLog, void* memory, uint32_t extra);

// Coders: a struct with static V1Compress, V1Expand, V2Compress and V2Expand,
// each with the signature of the version's own operation.
template <class Coders>
struct RoutedCoders {
    static uint32_t Compress(int32_t version, RingWindow* window, PacketBuffer* packet) {
        if (IsVersion1(version)) return Coders::V1Compress(window, packet);
        return Coders::V2Compress(window, packet);
    }
    static const uint8_t* Expand(int32_t version, const uint8_t* data, uint32_t dataLength, RingWindow* window) {
        if (IsVersion1(version)) return Coders::V1Expand(data, dataLength, window);
        return Coders::V2Expand(data, dataLength, window);
    }
};

template <class Coders>
constexpr ReducerProcs RoutedProcs() {
    return {QueryEncoderSize, QueryDecoderSize, InitEncoder, InitDecoder, RoutedCoders<Coders>::Compress,
            RoutedCoders<Coders>::Expand, ring::TakePending};
}

}  // namespace nuvreduc::module
