// reducer_procs.h - the operations table and its routing by algorithm number
//
// Only the low 8 bits of `version` count.  The sizing operations serve 1 and
// 2 and answer 0 for anything else; the other routed operations send 1 to
// version 1 and every other value to version 2.  Every table that serves a
// version in place of the core's (the level encoders') routes by these two
// functions, so a version reaches the same code through every table.
#pragma once

#include <stdint.h>

#include "nuvreduc.h"

namespace nuvreduc::module {

// The algorithm a sizing operation serves: 1, 2, or another value for none.
constexpr uint32_t AlgorithmOf(int32_t version) { return static_cast<uint32_t>(version) & 0xFF; }

// The version whose code InitEncoder, InitDecoder, Compress and Expand run.
constexpr int32_t RoutedVersion(int32_t version) {
    return AlgorithmOf(version) == REDUCER_V1 ? REDUCER_V1 : REDUCER_V2;
}

// The constant table that Open hands out.  Tests and tools that link the core
// statically take it from here instead of from a loaded module file.
const ReducerProcs& TheReducerProcs();

}  // namespace nuvreduc::module
