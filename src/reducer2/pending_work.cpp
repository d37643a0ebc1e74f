// pending_work.cpp - placeholders until the version 2 coder lands
#include "reducer2.h"

namespace nuvreduc::v2 {

uint32_t Init(RingWindow* window, uint32_t windowLog, void* memory, uint32_t) {
    // Masking keeps the shift count below 32, where the shift is defined: windowLog 16 gives
    // 65536, 33 acts as 1 and gives 2.
    const uint32_t size = uint32_t{1} << (windowLog & 31);
    *window = RingWindow{static_cast<uint8_t*>(memory) + 16, size, size - 1, 0, 0, 0};
    return 0;
}
// Touches neither argument, so readPos stays put and packet->length keeps its earlier value.
uint32_t Compress(RingWindow*, PacketBuffer*) { return 0; }
const uint8_t* Expand(const uint8_t*, uint32_t, RingWindow*) { return nullptr; }

}  // namespace nuvreduc::v2
