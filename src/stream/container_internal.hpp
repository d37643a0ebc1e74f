// container_internal.hpp - the container's parts that stay inside the
// library: the content hash and the header's encoding
#pragma once

#include <cstdint>
#include <span>

#include "nuvreduc/container.hpp"

namespace nuvreduc::container {

// XXH64 (seed 0) of a byte stream, fed in pieces.
class ContentHash {
public:
    ContentHash() { reset(); }
    void reset();
    void update(std::span<const uint8_t> bytes);
    uint64_t digest() const;
    static uint64_t Of(std::span<const uint8_t> bytes);

private:
    alignas(8) unsigned char state_[96];
};

// Encodes the 16-byte header of a resolved stream's container.
void EncodeHeader(const StreamParams& resolved, uint8_t out[kHeaderBytes]);

}  // namespace nuvreduc::container
