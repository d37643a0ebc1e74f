// packet_inspector.cpp - the tool's reading of version 2 packets
#include "packet_inspector.hpp"

#include "common/byte_access.h"
#include "reducer2/format.h"

namespace nuvreduc::tool {

namespace {

// Works out a version 2 packet's layout from both ends, using the expanded size to find the raw
// tail, and refuses packets whose fields disagree.
Status Bad(std::string message) { return Status::Error(ErrorCode::kBadRecord, std::move(message)); }

}  // namespace

Status InspectV2Packet(std::span<const uint8_t> packet, bool first, uint64_t expanded, V2PacketFacts* f) {
    *f = V2PacketFacts{};
    const size_t prefix = first ? v2::kHistoryLimitBytes : 0;
    if (packet.size() < prefix + 2 * v2::kCountBytes) return Bad("shorter than its fixed fields");
    f->hasPrefix = first;
    if (first) f->historyLimit = LoadLE32(packet.data());
    f->codedCount = LoadLE16(packet.data() + prefix);
    // Keeps the unsigned subtraction below from wrapping.
    if (expanded < f->codedCount) return Bad("expanded to fewer bytes than its codedCount");
    f->rawCount = static_cast<uint32_t>(expanded - f->codedCount);
    f->unusedBytes = f->rawCount >= v2::kMinTailBytes ? 0 : v2::kMinTailBytes - f->rawCount;
    // The tail is measured back from the packet's end. A later packet of 20 bytes that expands to
    // 100 with codedCount 95 has rawCount 5 and a tail of 7, so its field sits at 13 and the
    // bitstream takes 11 bytes.
    const size_t tail = v2::kCountBytes + size_t{f->rawCount} + f->unusedBytes;
    if (packet.size() < prefix + v2::kCountBytes + tail) return Bad("too short for its raw tail");
    const size_t rawCountAt = packet.size() - tail;
    f->bitstreamBytes = static_cast<uint32_t>(rawCountAt - prefix - v2::kCountBytes);
    if (LoadLE16(packet.data() + rawCountAt) != f->rawCount)
        return Bad("rawCount field does not match the bytes the packet expanded to");
    return Status();
}

}  // namespace nuvreduc::tool
