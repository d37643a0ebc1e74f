// codec_snappy.cpp - Snappy, each message on its own
//
// Snappy keeps no history between calls.  Its compressor allocates its hash
// table and scratch space inside every call; that is counted through the
// replaced operator new and reported as the encoder's (transient) state.  The
// decoder checks the stored length against the message before it decodes,
// as a receiver of foreign packets must.
#include <snappy.h>

#include <algorithm>
#include <vector>

#include "allocation_count.h"
#include "packet_codec.h"

namespace nuvbench {

namespace {

class Snappy final : public PacketCodec {
public:
    explicit Snappy(size_t maxMessage) : output_(maxMessage) {}

    std::string Name() const override { return "snappy"; }
    size_t MessageBound(size_t length) const override { return snappy::MaxCompressedLength(length); }
    void ResetEncoder() override {}
    void ResetDecoder() override {}

    bool EncodeMessage(const uint8_t* message, size_t length, PacketLog& log) override {
        char* out = reinterpret_cast<char*>(log.Room(MessageBound(length)));
        size_t written = 0;
        const size_t before = BytesAllocatedSoFar();
        snappy::RawCompress(reinterpret_cast<const char*>(message), length, out, &written);
        perCallBytes_ = std::max(perCallBytes_, BytesAllocatedSoFar() - before);
        log.Commit(written);
        log.EndMessage();
        return true;
    }

    bool DecodeMessage(PacketLog::Reader& reader, size_t length, RoundTripCheck* check) override {
        if (reader.PacketsOfNextMessage() != 1) return false;
        size_t packetLength = 0;
        const char* packet = reinterpret_cast<const char*>(reader.NextPacket(&packetLength));
        size_t stated = 0;
        if (!snappy::GetUncompressedLength(packet, packetLength, &stated) || stated != length) return false;
        if (!snappy::RawUncompress(packet, packetLength, reinterpret_cast<char*>(output_.data()))) return false;
        if (check != nullptr) check->Take(output_.data(), length);
        return true;
    }

    StateMemory Memory() const override {
        return {perCallBytes_, 0, "encoder: allocated inside each call (counted), freed on return; no decoder state"};
    }

private:
    std::vector<uint8_t> output_;
    size_t perCallBytes_ = 0;
};

}  // namespace

std::unique_ptr<PacketCodec> MakeSnappy(size_t maxMessage) { return std::make_unique<Snappy>(maxMessage); }

}  // namespace nuvbench
