// pending_work.cpp - placeholders until the version 1 coder lands
#include "reducer1.h"

namespace nuvreduc::v1 {

// Sets up a decoder window over the caller's memory; the other entry points touch nothing and
// return 0, or nullptr for a refused packet.
uint32_t InitEncoder(RingWindow*, uint32_t, uint32_t, void*, uint32_t) { return 0; }
uint32_t InitDecoder(RingWindow* window, uint32_t windowLog, void* memory) {
    // Masking keeps the shift count below 32, where it is defined: 15 gives 32768, while 32 wraps
    // to 1.
    const uint32_t size = uint32_t{1} << (windowLog & 31);
    *window = RingWindow{static_cast<uint8_t*>(memory), size, size - 1, 0, 0, size / 2};
    return 0;
}
uint32_t Compress(RingWindow*, PacketBuffer*) { return 0; }
const uint8_t* Expand(const uint8_t*, uint32_t, RingWindow*) { return nullptr; }

}  // namespace nuvreduc::v1
