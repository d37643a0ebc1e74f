// stream_runner.h - one stream through a loaded module: input into the
// encoder's ring, every packet through Compress, Expand and TakePending
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nuvreduc.h"
#include "packet_cases.h"

namespace nuvreduc::crosscheck {

struct Packet {
    uint32_t consumed = 0;       // ring bytes the packet carries (readPos advance)
    std::vector<uint8_t> bytes;  // packet.length bytes, from a zero-filled buffer
};

struct StreamResult {
    std::vector<Packet> packets;
    std::vector<uint8_t> output;  // what the decoder handed out, in order
    std::string error;            // empty unless the stream broke a rule of the interface
};

// Encodes `input` as a host does, in the golden streams' loop: it fills the
// encoder's ring up to limitPos, calls Compress until nothing is pending,
// and hands every packet at once to a decoder whose pending bytes it takes
// after each Expand.  A first Compress call happens even for empty input.
StreamResult RunStream(const ReducerProcs& procs, const StreamParams& params, const std::vector<uint8_t>& input);

}  // namespace nuvreduc::crosscheck
