// reducer_procs.cpp - the seven reducer operations and their routing
//
// The routing rule is reducer_procs.h's.  Each routed call passes its
// arguments on unchanged and does nothing before or after.
#include "reducer_procs.h"

#include "reducer1/reducer1.h"
#include "reducer2/reducer2.h"
#include "ring/take_pending.h"

namespace nuvreduc::module {

namespace {

// True only when the low byte is 1: 0x101 gives true, while 0x103 and 0 give false and so take the
// version 2 path.
constexpr bool IsVersion1(int32_t version) { return RoutedVersion(version) == REDUCER_V1; }

// Switches on AlgorithmOf rather than RoutedVersion, which would fold unknown numbers into version
// 2 and leave the default unreachable.
uint32_t QueryEncoderSize(int32_t version, uint32_t a, uint32_t b) {
    switch (AlgorithmOf(version)) {
        case REDUCER_V1: return v1::QueryEncoderSize(a, b);
        // Version 2 sizes its encoder from `a` alone; `b` is dropped here and in InitEncoder.
        case REDUCER_V2: return v2::QueryEncoderSize(a);
        default: return 0;
    }
}

uint32_t QueryDecoderSize(int32_t version, uint32_t a) {
    switch (AlgorithmOf(version)) {
        case REDUCER_V1: return v1::QueryDecoderSize(a);
        case REDUCER_V2: return v2::QueryDecoderSize(a);
        // For version 3 this 0 is the only sign of an unknown number, since InitDecoder would run
        // version 2 for it.
        default: return 0;
    }
}

uint32_t InitEncoder(int32_t version, RingWindow* window, uint32_t a, uint32_t b, void* memory,
                     uint32_t maxPacket) {
    if (IsVersion1(version)) return v1::InitEncoder(window, a, b, memory, maxPacket);
    return v2::InitEncoder(window, a, memory, maxPacket);
}

// The unnamed last parameter is accepted to fit the table's signature; neither version receives
// it.
uint32_t InitDecoder(int32_t version, RingWindow* window, uint32_t windowLog, void* memory,
                     uint32_t /*extra*/) {
    if (IsVersion1(version)) return v1::InitDecoder(window, windowLog, memory);
    return v2::InitDecoder(window, windowLog, memory);
}

uint32_t Compress(int32_t version, RingWindow* window, PacketBuffer* packet) {
    if (IsVersion1(version)) return v1::Compress(window, packet);
    return v2::Compress(window, packet);
}

const uint8_t* Expand(int32_t version, const uint8_t* data, uint32_t dataLength, RingWindow* window) {
    if (IsVersion1(version)) return v1::Expand(data, dataLength, window);
    return v2::Expand(data, dataLength, window);
}

// Entries are positional and must follow the member order of ReducerProcs. TakePending goes in
// directly, as it needs no routing by version.
constexpr ReducerProcs kReducerProcs = {
    QueryEncoderSize, QueryDecoderSize, InitEncoder, InitDecoder, Compress, Expand, ring::TakePending,
};

}  // namespace

const ReducerProcs& TheReducerProcs() { return kReducerProcs; }

}  // namespace nuvreduc::module
