// encoder.cpp - Compress for version 2: pending ring bytes into one packet
//
// The exact encoder: every predicted match whose first byte agrees goes out
// at its full length.  The loop and the packet framing are encoder_core.h.
#include "encoder_core.h"

namespace nuvreduc::v2 {

namespace {

struct FullLength {
    static constexpr bool kAlwaysMatch = true;
    static uint32_t Length(const encoder_core::EncoderModel&, uint32_t, uint32_t, uint32_t, uint32_t length) {
        return length;
    }
};

}  // namespace

uint32_t Compress(RingWindow* window, PacketBuffer* packet) {
    FullLength choice;
    return encoder_core::CompressWith(window, packet, choice);
}

}  // namespace nuvreduc::v2
