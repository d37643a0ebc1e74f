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
#include "golden_stream.h"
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

// One stream, named: the golden streams' description (golden_stream.h),
// every one filling the encoder's ring before each call from position 0.
struct StreamParams {
    const char* name;
    golden::Stream stream;
};

inline constexpr uint32_t kFill = golden::kFill;

// clang-format off
inline constexpr StreamParams kStreamParams[] = {
    // name                 version     t   w  dw  maxPacket cap  feed  start bytes
    {"v1-t12-w14",        {REDUCER_V1, 12, 14, 14, 2000, 2000, kFill, 0, 0}},
    {"v1-t10-w12",        {REDUCER_V1, 10, 12, 12, 1000, 1000, kFill, 0, 0}},  // rebases its clock within the longer inputs
    {"v1-t15-w15",        {REDUCER_V1, 15, 15, 15, 8000, 8000, kFill, 0, 0}},
    {"v1-t11-w13-small",  {REDUCER_V1, 11, 13, 13,  120,  100, kFill, 0, 0}},
    {"v1-t10-w10-stored", {REDUCER_V1, 10, 10, 10,   64,   11, kFill, 0, 0}},  // too little room for tokens: stored packets
    {"v2-w12",            {REDUCER_V2,  0, 12, 12,  600,  600, kFill, 0, 0}},
    {"v2-w14",            {REDUCER_V2,  0, 14, 14, 2000, 2000, kFill, 0, 0}},
    {"v2-w16",            {REDUCER_V2,  0, 16, 16, 4000, 4000, kFill, 0, 0}},  // factor 5 for the pending limit
    {"v2-w13-small",      {REDUCER_V2,  0, 13, 13, 1000,  200, kFill, 0, 0}},
    {"v2-w10-tiny",       {REDUCER_V2,  0, 10, 10,   64,   24, kFill, 0, 0}},
};
// clang-format on

}  // namespace nuvreduc::crosscheck
