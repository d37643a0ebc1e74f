// packet_cases.h - the fixed inputs and stream parameters whose packets the
// Windows and the Linux module files must produce byte for byte alike
//
// Both sides of the comparison (the check program under wine with
// NUVREDUC.dll, and the same program on Linux with NUVREDUC.so) build their
// cases from this one header, so the inputs and parameters cannot drift
// apart.  The inputs come from the fixed generators of generated_data.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "generated_data.h"
#include "nuvreduc.h"

namespace nuvreduc::crosscheck {

using testdata::MixedInput;
using testdata::RandomInput;
using testdata::TextInput;

struct NamedInput {
    std::string name;
    std::vector<uint8_t> bytes;
};

inline std::vector<NamedInput> PacketInputs() {
    std::vector<NamedInput> inputs;
    inputs.push_back({"empty", {}});
    inputs.push_back({"one-byte", {0x61}});
    inputs.push_back({"abc-repeated", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}});
    inputs.push_back({"zeros", std::vector<uint8_t>(20000, 0)});
    inputs.push_back({"text", TextInput(33001, 1)});
    inputs.push_back({"random", RandomInput(16391, 2)});
    inputs.push_back({"mixed", MixedInput(49157, 3)});
    return inputs;
}

// One stream: the parameters of its encoder and decoder, and the room the
// host gives every packet.  Version 1 reads `tableLog` and `windowLog`
// (encoder ring) and its decoder ring is `decoderWindowLog`, at least the
// table's reach and large enough for one packet's bytes; version 2 uses
// `windowLog` on both sides.
struct StreamParams {
    const char* name;
    int32_t version;
    uint32_t tableLog;
    uint32_t windowLog;
    uint32_t decoderWindowLog;
    uint32_t maxPacket;
    uint16_t capacity;
};

inline constexpr StreamParams kStreamParams[] = {
    // name       version     t   w   dw  maxPacket capacity
    {"v1-t12-w14", REDUCER_V1, 12, 14, 14, 2000, 2000},
    {"v1-t10-w12", REDUCER_V1, 10, 12, 12, 1000, 1000},  // rebases its clock within the longer inputs
    {"v1-t15-w15", REDUCER_V1, 15, 15, 15, 8000, 8000},
    {"v1-t11-w13-small", REDUCER_V1, 11, 13, 13, 120, 100},
    {"v1-t10-w10-stored", REDUCER_V1, 10, 10, 10, 64, 11},  // too little room for tokens: stored packets
    {"v2-w12", REDUCER_V2, 0, 12, 12, 600, 600},
    {"v2-w14", REDUCER_V2, 0, 14, 14, 2000, 2000},
    {"v2-w16", REDUCER_V2, 0, 16, 16, 4000, 4000},  // factor 5 for the pending limit
    {"v2-w13-small", REDUCER_V2, 0, 13, 13, 1000, 200},
    {"v2-w10-tiny", REDUCER_V2, 0, 10, 10, 64, 24},
};

}  // namespace nuvreduc::crosscheck
