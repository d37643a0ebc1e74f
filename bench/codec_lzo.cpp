// codec_lzo.cpp - LZO1X-1, each message on its own
//
// LZO1X-1 keeps no history between calls, so every message is a block of its
// own.  The decoder is the bounds-checked lzo1x_decompress_safe, as a link
// that decodes what arrives from elsewhere needs.
#include <lzo/lzo1x.h>

#include <vector>

#include "packet_codec.h"

namespace nuvbench {

namespace {

class Lzo1x1 final : public PacketCodec {
public:
    explicit Lzo1x1(size_t maxMessage) : workMemory_(LZO1X_1_MEM_COMPRESS), output_(maxMessage) { lzo_init(); }

    std::string Name() const override { return "lzo1x-1"; }
    // The documented worst case of LZO1X.
    size_t MessageBound(size_t length) const override { return length + length / 16 + 64 + 3; }
    void ResetEncoder() override {}
    void ResetDecoder() override {}

    bool EncodeMessage(const uint8_t* message, size_t length, PacketLog& log) override {
        lzo_uint written = 0;
        uint8_t* out = log.Room(MessageBound(length));
        if (lzo1x_1_compress(message, length, out, &written, workMemory_.data()) != LZO_E_OK) return false;
        log.Commit(written);
        log.EndMessage();
        return true;
    }

    bool DecodeMessage(PacketLog::Reader& reader, size_t length, RoundTripCheck* check) override {
        if (reader.PacketsOfNextMessage() != 1) return false;
        size_t packetLength = 0;
        const uint8_t* packet = reader.NextPacket(&packetLength);
        lzo_uint produced = length;
        if (lzo1x_decompress_safe(packet, packetLength, output_.data(), &produced, nullptr) != LZO_E_OK) {
            return false;
        }
        if (produced != length) return false;
        if (check != nullptr) check->Take(output_.data(), length);
        return true;
    }

    StateMemory Memory() const override {
        return {workMemory_.size(), 0, "LZO1X_1_MEM_COMPRESS work memory; the decoder keeps no state"};
    }

private:
    std::vector<uint8_t> workMemory_;
    std::vector<uint8_t> output_;
};

}  // namespace

std::unique_ptr<PacketCodec> MakeLzo1x1(size_t maxMessage) { return std::make_unique<Lzo1x1>(maxMessage); }

}  // namespace nuvbench
