// container_packets.cpp - where a packet's own fields say it ends
//
// A record's length must be the length of its packet, or a file could
// carry bytes that no reader looks at.  Version 1 packets end with the
// byte that holds the last token's last bit (or the last stored byte); its
// Expand does not report where it stopped, so the tokens are walked
// (reducer1/packet_walk.h).
//
// A version 2 packet ends with its raw tail, which its Expand does report;
// an encoder reports up to two more bytes, in no field, when the raw tail
// is shorter than two bytes (reducer2/format.h).
#include <string>

#include "common/byte_access.h"
#include "nuvreduc/container.hpp"
#include "packet_facts.hpp"
#include "reducer1/packet_walk.h"
#include "reducer2/format.h"

namespace nuvreduc::container {

namespace {

constexpr size_t kV2PrefixBytes = v2::kHistoryLimitBytes, kV2CountBytes = v2::kCountBytes;
constexpr size_t kV2ShortestTail = v2::kMinTailBytes;  // the bytes `length` counts past a short raw tail

Status Bad(std::string message) { return Status::Error(ErrorCode::kBadRecord, std::move(message)); }

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

Status CheckV1Extent(std::span<const uint8_t> packet) {
    V1PacketFacts f;
    if (!WalkV1Packet(packet, &f)) return Bad("a version 1 packet of " + Bytes(packet.size()) + " has no header");
    if (f.bitsMissing || packet.size() < f.bytesUsed)
        return Bad(std::string(f.stored ? "its stored bytes" : "its tokens") + " need " + Bytes(f.bytesUsed) +
                   ", the record holds " + Bytes(packet.size()));
    if (packet.size() > f.bytesUsed)
        return Bad("the record holds " + Bytes(packet.size() - f.bytesUsed) + " after the packet's " +
                   (f.stored ? "stored bytes" : "last token"));
    return Status();
}

Status CheckV2Extent(std::span<const uint8_t> packet, bool first, uint64_t expanded, uint32_t read) {
    const size_t countAt = first ? kV2PrefixBytes : 0;
    if (packet.size() < countAt + kV2CountBytes || read > packet.size() || read < kV2CountBytes)
        return Bad("a version 2 packet of " + Bytes(packet.size()) + " is shorter than its fixed fields");
    const uint32_t codedCount = LoadLE16(packet.data() + countAt);
    if (expanded < codedCount) return Bad("the packet expanded to fewer bytes than its codedCount");
    const uint64_t rawCount = expanded - codedCount;
    // The decoder drops a raw tail that runs past the record and stops
    // just after rawCount: the field then names bytes that were not read.
    if (read < kV2CountBytes + rawCount || LoadLE16(packet.data() + read - kV2CountBytes - rawCount) != rawCount)
        return Bad("the raw tail runs past the end of the record");
    const uint64_t unused = rawCount < kV2ShortestTail ? kV2ShortestTail - rawCount : 0;
    if (packet.size() > read + unused)
        return Bad("the record holds " + Bytes(packet.size() - read) + " after the packet's raw tail");
    return Status();
}

}  // namespace

bool WalkV1Packet(std::span<const uint8_t> packet, V1PacketFacts* f) {
    return v1::WalkPacket(packet.data(), packet.size(), f);
}

Status CheckPacketExtent(int32_t version, std::span<const uint8_t> packet, bool first,
                         std::optional<uint64_t> expanded, std::optional<uint32_t> read) {
    if (version == REDUCER_V1) return CheckV1Extent(packet);
    if (!expanded || !read) return Status();  // only the decoder knows where version 2 ends
    return CheckV2Extent(packet, first, *expanded, *read);
}

}  // namespace nuvreduc::container
