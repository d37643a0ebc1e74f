// codec_memcpy.cpp - the physical limit: each message copied out and back
#include <string.h>

#include <vector>

#include "packet_codec.h"

namespace nuvbench {

namespace {

// Sets the speed ceiling and the size floor for the comparison: each message becomes exactly one
// packet of the same length, so output bytes equal input bytes. There are two copies per message,
// one into the log when encoding and one into output_ when decoding. No state carries over between
// messages, which is why both resets are empty.
class Memcpy final : public PacketCodec {
public:
    explicit Memcpy(size_t maxMessage) : output_(maxMessage) {}

    std::string Name() const override { return "memcpy"; }
    bool IsReference() const override { return true; }
    size_t MessageBound(size_t length) const override { return length; }
    void ResetEncoder() override {}
    void ResetDecoder() override {}

    bool EncodeMessage(const uint8_t* message, size_t length, PacketLog& log) override {
        memcpy(log.Room(length), message, length);
        log.Commit(length);
        log.EndMessage();
        return true;
    }

    bool DecodeMessage(PacketLog::Reader& reader, size_t length, RoundTripCheck* check) override {
        if (reader.PacketsOfNextMessage() != 1) return false;
        size_t packetLength = 0;
        const uint8_t* packet = reader.NextPacket(&packetLength);
        // Checked before the copy, since length is also what sizes it; a message must not exceed
        // the maxMessage that sized output_.
        if (packetLength != length) return false;
        memcpy(output_.data(), packet, length);
        if (check != nullptr) check->Take(output_.data(), length);
        return true;
    }

    StateMemory Memory() const override { return {0, 0, "none"}; }

private:
    std::vector<uint8_t> output_;
};

}  // namespace

std::unique_ptr<PacketCodec> MakeMemcpy(size_t maxMessage) { return std::make_unique<Memcpy>(maxMessage); }

}  // namespace nuvbench
