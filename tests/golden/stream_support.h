// stream_support.h - what the programs that run streams without GoogleTest
// share: a state block and the room a host may fill in an encoder's ring
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "nuvreduc.h"

namespace nuvreduc::testdata {

// A zero-filled, 16-byte aligned state block that stays at one address for
// the stream's life.
class ZeroBlock {
public:
    explicit ZeroBlock(uint32_t bytes) : storage_(new uint8_t[bytes + 16]()) {}
    uint8_t* data() { return storage_.get() + (16 - reinterpret_cast<uintptr_t>(storage_.get()) % 16) % 16; }

private:
    std::unique_ptr<uint8_t[]> storage_;
};

// How many bytes the host may append before the next Compress call: up to
// limitPos, never more than the ring, and for version 2 never more than
// the 65535 bytes one packet can carry.
inline uint32_t PendingRoom(const RingWindow& w, int32_t version) {
    const uint32_t pending = w.writePos - w.readPos;
    uint32_t most = std::min(w.limitPos - w.readPos, w.size);
    if (version != REDUCER_V1) most = std::min<uint32_t>(most, 65535);
    return most > pending ? most - pending : 0;
}

}  // namespace nuvreduc::testdata
