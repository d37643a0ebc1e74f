// codec_lz4.cpp - LZ4 block streaming with a ring-buffer dictionary, fast
// (acceleration 1) or HC (LZ4_compress_HC_continue at a given level)
//
// The ring scheme of LZ4's streaming interface: each message is copied into an
// input ring of 64 KiB + P bytes and compressed in place with
// LZ4_compress_fast_continue (acceleration 1), so the previous 64 KiB stay
// addressable as the dictionary; a message that would run past the ring's end
// starts again at offset 0.  The decoder keeps a ring of exactly the same size
// and follows the same rule (LZ4's synchronised mode), decoding each message in
// place with LZ4_decompress_safe_continue, where the consumer takes it.
#include <lz4.h>
#include <lz4hc.h>
#include <string.h>

#include <vector>

#include "packet_codec.h"

namespace nuvbench {

namespace {

constexpr size_t kDictionaryBytes = 64 * 1024;
constexpr int kAcceleration = 1;

class Lz4Stream final : public PacketCodec {
public:
    // hcLevel 0: the fast coder.
    Lz4Stream(size_t maxMessage, int hcLevel)
        : hcLevel_(hcLevel), ringBytes_(kDictionaryBytes + maxMessage), encoderRing_(ringBytes_),
          decoderRing_(ringBytes_) {}

    std::string Name() const override {
        return hcLevel_ == 0 ? "lz4-stream" : "lz4hc-" + std::to_string(hcLevel_) + "-stream";
    }
    size_t MessageBound(size_t length) const override {
        return static_cast<size_t>(LZ4_compressBound(static_cast<int>(length)));
    }
    void ResetEncoder() override {
        if (hcLevel_ == 0) LZ4_initStream(&encoder_, sizeof encoder_);
        else LZ4_initStreamHC(&encoderHC_, sizeof encoderHC_), LZ4_resetStreamHC_fast(&encoderHC_, hcLevel_);
        encoderOffset_ = 0;
    }
    void ResetDecoder() override {
        LZ4_setStreamDecode(&decoder_, nullptr, 0);
        decoderOffset_ = 0;
    }

    bool EncodeMessage(const uint8_t* message, size_t length, PacketLog& log) override {
        if (encoderOffset_ + length > ringBytes_) encoderOffset_ = 0;
        char* at = reinterpret_cast<char*>(encoderRing_.data() + encoderOffset_);
        memcpy(at, message, length);
        const int bound = LZ4_compressBound(static_cast<int>(length));
        char* out = reinterpret_cast<char*>(log.Room(static_cast<size_t>(bound)));
        const int written =
            hcLevel_ == 0
                ? LZ4_compress_fast_continue(&encoder_, at, out, static_cast<int>(length), bound, kAcceleration)
                : LZ4_compress_HC_continue(&encoderHC_, at, out, static_cast<int>(length), bound);
        if (written <= 0) return false;
        encoderOffset_ += length;
        log.Commit(static_cast<size_t>(written));
        log.EndMessage();
        return true;
    }

    bool DecodeMessage(PacketLog::Reader& reader, size_t length, RoundTripCheck* check) override {
        if (reader.PacketsOfNextMessage() != 1) return false;
        size_t packetLength = 0;
        const char* packet = reinterpret_cast<const char*>(reader.NextPacket(&packetLength));
        if (decoderOffset_ + length > ringBytes_) decoderOffset_ = 0;
        char* at = reinterpret_cast<char*>(decoderRing_.data() + decoderOffset_);
        const int produced = LZ4_decompress_safe_continue(&decoder_, packet, at, static_cast<int>(packetLength),
                                                          static_cast<int>(length));
        if (produced != static_cast<int>(length)) return false;
        if (check != nullptr) check->Take(reinterpret_cast<const uint8_t*>(at), length);
        decoderOffset_ += length;
        return true;
    }

    StateMemory Memory() const override {
        if (hcLevel_ != 0)
            return {sizeof(LZ4_streamHC_t) + ringBytes_, sizeof(LZ4_streamDecode_t) + ringBytes_,
                    "sizeof(LZ4_streamHC_t) / sizeof(LZ4_streamDecode_t) + ring of 64 KiB + P on each side"};
        return {sizeof(LZ4_stream_t) + ringBytes_, sizeof(LZ4_streamDecode_t) + ringBytes_,
                "sizeof(LZ4_stream_t) / sizeof(LZ4_streamDecode_t) + ring of 64 KiB + P on each side"};
    }

private:
    int hcLevel_;
    size_t ringBytes_;
    std::vector<uint8_t> encoderRing_;
    std::vector<uint8_t> decoderRing_;
    size_t encoderOffset_ = 0;
    size_t decoderOffset_ = 0;
    LZ4_stream_t encoder_{};
    LZ4_streamHC_t encoderHC_{};
    LZ4_streamDecode_t decoder_{};
};

}  // namespace

std::unique_ptr<PacketCodec> MakeLz4Stream(size_t maxMessage, int hcLevel) {
    return std::make_unique<Lz4Stream>(maxMessage, hcLevel);
}

}  // namespace nuvbench
