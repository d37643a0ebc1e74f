// level_table.h - the operations table of one level: one version's encoder
// entries are the level's, every other entry is the core's
//
// A host drives a level exactly as it drives the module, through a
// ReducerProcs table.  `Encoder` names the version it serves (kVersion) and
// gives its QueryEncoderSize(a, b), InitEncoder(window, a, b, memory,
// maxPacket) and Compress(window, packet); the decoder, TakePending and the
// other version are the core's own.  Versions are routed as the core routes
// them (module/reducer_procs.h): by their low 8 bits.
#pragma once

#include <stdint.h>

#include "module/reducer_procs.h"
#include "nuvreduc.h"

namespace nuvreduc::levels {

// The sizing and initialisation of a level that uses the core encoder's
// state block as it is (version 2's levels): a level's Encoder derives
// from it and adds its own Compress.
template <int32_t kVersionServed>
struct CoreStateBlock {
    static constexpr int32_t kVersion = kVersionServed;
    static const ReducerProcs& Core() { return module::TheReducerProcs(); }
    static uint32_t QueryEncoderSize(uint32_t a, uint32_t b) { return Core().QueryEncoderSize(kVersion, a, b); }
    static uint32_t InitEncoder(RingWindow* window, uint32_t a, uint32_t b, void* memory, uint32_t maxPacket) {
        return Core().InitEncoder(kVersion, window, a, b, memory, maxPacket);
    }
};

template <typename Encoder>
struct LevelTable {
    static const ReducerProcs& Core() { return module::TheReducerProcs(); }
    static bool Serves(int32_t version) { return module::RoutedVersion(version) == Encoder::kVersion; }
    static uint32_t QueryEncoderSize(int32_t version, uint32_t a, uint32_t b) {
        if (module::AlgorithmOf(version) != static_cast<uint32_t>(Encoder::kVersion))
            return Core().QueryEncoderSize(version, a, b);
        return Encoder::QueryEncoderSize(a, b);
    }
    static uint32_t InitEncoder(int32_t version, RingWindow* window, uint32_t a, uint32_t b, void* memory,
                                uint32_t maxPacket) {
        if (!Serves(version)) return Core().InitEncoder(version, window, a, b, memory, maxPacket);
        return Encoder::InitEncoder(window, a, b, memory, maxPacket);
    }
    static uint32_t Compress(int32_t version, RingWindow* window, PacketBuffer* packet) {
        if (!Serves(version)) return Core().Compress(version, window, packet);
        return Encoder::Compress(window, packet);
    }
    static uint32_t QueryDecoderSize(int32_t version, uint32_t a) { return Core().QueryDecoderSize(version, a); }
    static uint32_t InitDecoder(int32_t version, RingWindow* window, uint32_t windowLog, void* memory,
                                uint32_t extra) {
        return Core().InitDecoder(version, window, windowLog, memory, extra);
    }
    static const uint8_t* Expand(int32_t version, const uint8_t* data, uint32_t dataLength, RingWindow* window) {
        return Core().Expand(version, data, dataLength, window);
    }
    static uint32_t TakePending(RingWindow* window, uint8_t* spanStart[2], uint32_t spanLength[2]) {
        return Core().TakePending(window, spanStart, spanLength);
    }
    static constexpr ReducerProcs kProcs = {QueryEncoderSize, QueryDecoderSize, InitEncoder, InitDecoder,
                                            Compress,         Expand,           TakePending};
};

}  // namespace nuvreduc::levels
