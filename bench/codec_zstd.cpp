// codec_zstd.cpp - zstd at a given level, one frame per stream, flushed per message
//
// ZSTD_compressStream2 with ZSTD_e_flush ends a block at every message, so the
// peer can decode it at once, while the frame's window (level 1's default)
// keeps the history of earlier messages.  Level 1 is in the main comparison,
// levels 1, 3, 9 and 19 in the one of the version 1 levels.  The decoder is one DStream fed packet
// by packet with ZSTD_decompressStream into a P-byte buffer that the consumer
// takes.
#include <zstd.h>

#include <vector>

#include "packet_codec.h"

namespace nuvbench {

namespace {

class ZstdFlush final : public PacketCodec {
public:
    ZstdFlush(size_t maxMessage, int level)
        : level_(level), encoder_(ZSTD_createCCtx()), decoder_(ZSTD_createDCtx()), output_(maxMessage) {
        ZSTD_CCtx_setParameter(encoder_, ZSTD_c_compressionLevel, level);
    }
    ~ZstdFlush() override {
        ZSTD_freeCCtx(encoder_);
        ZSTD_freeDCtx(decoder_);
    }
    ZstdFlush(const ZstdFlush&) = delete;
    ZstdFlush& operator=(const ZstdFlush&) = delete;

    std::string Name() const override { return "zstd-" + std::to_string(level_) + "-flush"; }
    size_t MessageBound(size_t length) const override { return ZSTD_compressBound(length) + 32; }
    void ResetEncoder() override { ZSTD_CCtx_reset(encoder_, ZSTD_reset_session_only); }
    void ResetDecoder() override { ZSTD_DCtx_reset(decoder_, ZSTD_reset_session_only); }

    bool EncodeMessage(const uint8_t* message, size_t length, PacketLog& log) override {
        const size_t bound = MessageBound(length);
        ZSTD_inBuffer in{message, length, 0};
        ZSTD_outBuffer out{log.Room(bound), bound, 0};
        size_t left = 0;
        do {
            left = ZSTD_compressStream2(encoder_, &out, &in, ZSTD_e_flush);
            if (ZSTD_isError(left)) return false;
        } while (left != 0 && out.pos < out.size);
        if (left != 0) return false;
        log.Commit(out.pos);
        log.EndMessage();
        return true;
    }

    bool DecodeMessage(PacketLog::Reader& reader, size_t length, RoundTripCheck* check) override {
        if (reader.PacketsOfNextMessage() != 1) return false;
        size_t packetLength = 0;
        const uint8_t* packet = reader.NextPacket(&packetLength);
        ZSTD_inBuffer in{packet, packetLength, 0};
        ZSTD_outBuffer out{output_.data(), length, 0};
        while (in.pos < in.size || out.pos < out.size) {
            const size_t before = in.pos + out.pos;
            const size_t hint = ZSTD_decompressStream(decoder_, &out, &in);
            if (ZSTD_isError(hint)) return false;
            if (in.pos + out.pos == before) break;  // neither input nor output moved
        }
        if (out.pos != length || in.pos != in.size) return false;
        if (check != nullptr) check->Take(output_.data(), length);
        return true;
    }

    StateMemory Memory() const override {
        return {ZSTD_sizeof_CStream(encoder_), ZSTD_sizeof_DStream(decoder_),
                "ZSTD_sizeof_CStream / ZSTD_sizeof_DStream after the stream"};
    }

private:
    int level_;
    ZSTD_CCtx* encoder_;
    ZSTD_DCtx* decoder_;
    std::vector<uint8_t> output_;
};

}  // namespace

std::unique_ptr<PacketCodec> MakeZstdFlush(size_t maxMessage, int level) {
    return std::make_unique<ZstdFlush>(maxMessage, level);
}

}  // namespace nuvbench
