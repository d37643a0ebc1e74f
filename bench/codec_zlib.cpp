// codec_zlib.cpp - raw deflate at a given level, one stream flushed per message
//
// Raw deflate (windowBits -15: no zlib header and no Adler-32, which a framed
// link does not need) with Z_SYNC_FLUSH after every message: the flush ends
// the block and byte-aligns it with an empty stored block, so the peer can
// inflate the message at once while both sides keep the 32 KiB window.  The
// state memory is what zlib asks of its allocator, counted here.
#include <stdlib.h>
#include <zlib.h>

#include <vector>

#include "packet_codec.h"

namespace nuvbench {

namespace {

constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemLevel = 8;

// zlib's allocator hook, counting the bytes it hands out.
voidpf CountingAlloc(voidpf opaque, uInt items, uInt size) {
    *static_cast<size_t*>(opaque) += static_cast<size_t>(items) * size;
    return calloc(items, size);
}
void CountingFree(voidpf, voidpf address) { free(address); }

class ZlibSyncFlush final : public PacketCodec {
public:
    ZlibSyncFlush(size_t maxMessage, int level) : level_(level), output_(maxMessage + 1) {
        encoder_.zalloc = CountingAlloc;
        encoder_.zfree = CountingFree;
        encoder_.opaque = &encoderBytes_;
        decoder_.zalloc = CountingAlloc;
        decoder_.zfree = CountingFree;
        decoder_.opaque = &decoderBytes_;
        deflateInit2(&encoder_, level, Z_DEFLATED, kRawDeflateWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
        inflateInit2(&decoder_, kRawDeflateWindowBits);
    }
    ~ZlibSyncFlush() override {
        deflateEnd(&encoder_);
        inflateEnd(&decoder_);
    }
    ZlibSyncFlush(const ZlibSyncFlush&) = delete;
    ZlibSyncFlush& operator=(const ZlibSyncFlush&) = delete;

    std::string Name() const override { return "deflate-" + std::to_string(level_) + "-sync"; }
    // Stored blocks cost 5 bytes per 64 KiB, the flush marker 4 to 5 more.
    size_t MessageBound(size_t length) const override { return length + length / 1000 + 64; }
    void ResetEncoder() override { deflateReset(&encoder_); }
    void ResetDecoder() override { inflateReset(&decoder_); }

    bool EncodeMessage(const uint8_t* message, size_t length, PacketLog& log) override {
        const size_t bound = MessageBound(length);
        uint8_t* out = log.Room(bound);
        encoder_.next_in = const_cast<Bytef*>(message);
        encoder_.avail_in = static_cast<uInt>(length);
        encoder_.next_out = out;
        encoder_.avail_out = static_cast<uInt>(bound);
        const int status = deflate(&encoder_, Z_SYNC_FLUSH);
        // A flush that filled the buffer may have more to say: treat as failure.
        if (status != Z_OK || encoder_.avail_in != 0 || encoder_.avail_out == 0) return false;
        log.Commit(bound - encoder_.avail_out);
        log.EndMessage();
        return true;
    }

    bool DecodeMessage(PacketLog::Reader& reader, size_t length, RoundTripCheck* check) override {
        if (reader.PacketsOfNextMessage() != 1) return false;
        size_t packetLength = 0;
        const uint8_t* packet = reader.NextPacket(&packetLength);
        decoder_.next_in = const_cast<Bytef*>(packet);
        decoder_.avail_in = static_cast<uInt>(packetLength);
        // One spare byte of room, so that inflate goes on past the message's
        // last byte and consumes the flush marker too.
        decoder_.next_out = output_.data();
        decoder_.avail_out = static_cast<uInt>(length + 1);
        const int status = inflate(&decoder_, Z_SYNC_FLUSH);
        if (status != Z_OK || decoder_.avail_in != 0 || decoder_.avail_out != 1) return false;
        if (check != nullptr) check->Take(output_.data(), length);
        return true;
    }

    StateMemory Memory() const override {
        return {encoderBytes_, decoderBytes_, "bytes zlib asked of its allocator (windowBits 15, memLevel 8)"};
    }

private:
    int level_;
    size_t encoderBytes_ = 0;
    size_t decoderBytes_ = 0;
    z_stream encoder_{};
    z_stream decoder_{};
    std::vector<uint8_t> output_;
};

}  // namespace

std::unique_ptr<PacketCodec> MakeZlibSyncFlush(size_t maxMessage, int level) {
    return std::make_unique<ZlibSyncFlush>(maxMessage, level);
}

}  // namespace nuvbench
