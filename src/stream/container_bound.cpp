// container_bound.cpp - the most bytes a container of n input bytes takes
//
// The writer flushes once, at the end, as one encode() call does, so its
// packets are bounded as one message's are (message_bounds.cpp); each
// packet adds its 2-byte record length.
#include "nuvreduc/one_shot.hpp"
#include "saturating.hpp"

namespace nuvreduc::container {

// The defaults fit the window to `length`, as Compress does.
uint64_t CompressBound(const StreamParams& params, uint64_t length) {
    StreamParams p;
    if (!ResolveParams(params, &p, length)) return 0;
    const PacketsBound packets = MessagePacketsBound(p, length);
    const uint64_t bound = SaturatingAdd(
        SaturatingAdd(kHeaderBytes + kEndRecordBytes, SaturatingMul(packets.count, kRecordLengthBytes)), packets.bytes);
    return bound == kOverflow ? 0 : bound;
}

}  // namespace nuvreduc::container
