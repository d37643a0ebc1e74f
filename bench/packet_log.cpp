// packet_log.cpp - the packet buffer between encoder and decoder, and the
// round-trip check
#include <string.h>

#include "packet_codec.h"

namespace nuvbench {

void PacketLog::Reserve(size_t bytes, size_t messages) {
    // Resized, not merely reserved, because Room() hands out raw addresses that must lie inside
    // the vector's size.
    bytes_.resize(bytes);
    lengths_.reserve(messages * 2);
    packetsPerMessage_.reserve(messages);
}

void PacketLog::Clear() {
    used_ = 0;
    lengths_.clear();
    packetsPerMessage_.clear();
    packetsInMessage_ = 0;
}

uint8_t* PacketLog::Room(size_t bytes) {
    // Growing may move the buffer, so addresses from earlier Room() calls no longer hold. With 900
    // of 1000 bytes used, asking for 200 resizes to 900 + 200 + 250 = 1350.
    if (bytes_.size() - used_ < bytes) bytes_.resize(used_ + bytes + bytes_.size() / 4);
    return bytes_.data() + used_;
}

void PacketLog::Commit(size_t length) {
    used_ += length;
    lengths_.push_back(static_cast<uint32_t>(length));
    ++packetsInMessage_;
}

void PacketLog::EndMessage() {
    packetsPerMessage_.push_back(packetsInMessage_);
    packetsInMessage_ = 0;
}

void RoundTripCheck::Take(const uint8_t* bytes, size_t length) {
    if (!ok_) return;
    // Comparing with the bytes left keeps memcmp inside the expected data.
    if (length > size_ - at_ || memcmp(bytes, expected_ + at_, length) != 0) {
        ok_ = false;
        return;
    }
    at_ += length;
}

}  // namespace nuvbench
