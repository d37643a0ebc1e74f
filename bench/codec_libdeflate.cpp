// codec_libdeflate.cpp - libdeflate at levels 1 and 6 on the whole input: a
// class anchor for the speed targets, not a packet codec
//
// A DEFLATE coder of the same class as version 1 (LZ77 with explicit
// distances), run the way it runs best: one raw DEFLATE stream over the whole
// file, compressed and decompressed in one call each.  It cannot serve a live
// stream packet by packet, so it stands beside the packet codecs as a yardstick
// of coder speed and is kept out of the comparison of packet codecs.
//
// The messages of a stream arrive back to back from one buffer; the encoder
// only notes their extent and compresses the whole of it in FinishStream, so
// the one packet belongs to no message.  The decoder decompresses that packet
// when the first message is asked for, then hands out the messages in turn.
#include <libdeflate.h>

#include <vector>

#include "packet_codec.h"

namespace nuvbench {

namespace {

class LibdeflateAnchor final : public PacketCodec {
public:
    explicit LibdeflateAnchor(int level)
        : level_(level),
          encoder_(libdeflate_alloc_compressor(level)),
          decoder_(libdeflate_alloc_decompressor()) {}
    ~LibdeflateAnchor() override {
        libdeflate_free_compressor(encoder_);
        libdeflate_free_decompressor(decoder_);
    }
    LibdeflateAnchor(const LibdeflateAnchor&) = delete;
    LibdeflateAnchor& operator=(const LibdeflateAnchor&) = delete;

    std::string Name() const override { return "libdeflate-" + std::to_string(level_) + "-anchor"; }
    bool IsReference() const override { return true; }
    bool Available() const override { return encoder_ != nullptr && decoder_ != nullptr; }
    // The whole stream's bound spread over its messages, with the slack of a
    // stored block per message.
    size_t MessageBound(size_t length) const override { return length + length / 16 + 16; }

    void ResetEncoder() override {
        start_ = nullptr;
        streamBytes_ = 0;
    }
    void ResetDecoder() override {
        output_.resize(streamBytes_);
        decoded_ = false;
        handedOut_ = 0;
    }

    bool EncodeMessage(const uint8_t* message, size_t length, PacketLog& log) override {
        if (start_ == nullptr) start_ = message;
        if (message != start_ + streamBytes_) return false;  // not one buffer
        streamBytes_ += length;
        log.EndMessage();
        return true;
    }

    bool FinishStream(PacketLog& log) override {
        const size_t bound = libdeflate_deflate_compress_bound(encoder_, streamBytes_);
        const size_t written = libdeflate_deflate_compress(encoder_, start_, streamBytes_, log.Room(bound), bound);
        if (written == 0) return false;
        log.Commit(written);
        return true;
    }

    bool DecodeMessage(PacketLog::Reader& reader, size_t length, RoundTripCheck* check) override {
        if (reader.PacketsOfNextMessage() != 0) return false;
        if (!decoded_ && !DecodeWhole(reader)) return false;
        if (length > output_.size() - handedOut_) return false;
        if (check != nullptr) check->Take(output_.data() + handedOut_, length);
        handedOut_ += length;
        return true;
    }

    StateMemory Memory() const override {
        return {streamBytes_, output_.size(), "the whole input and output; libdeflate's own state not counted"};
    }

private:
    bool DecodeWhole(PacketLog::Reader& reader) {
        size_t packetLength = 0;
        const uint8_t* packet = reader.NextPacket(&packetLength);
        size_t produced = 0;
        const libdeflate_result result =
            libdeflate_deflate_decompress(decoder_, packet, packetLength, output_.data(), output_.size(), &produced);
        decoded_ = true;
        return result == LIBDEFLATE_SUCCESS && produced == output_.size();
    }

    int level_;
    libdeflate_compressor* encoder_;
    libdeflate_decompressor* decoder_;
    const uint8_t* start_ = nullptr;
    size_t streamBytes_ = 0;
    std::vector<uint8_t> output_;
    bool decoded_ = false;
    size_t handedOut_ = 0;
};

}  // namespace

std::unique_ptr<PacketCodec> MakeLibdeflateAnchor(int level) { return std::make_unique<LibdeflateAnchor>(level); }

}  // namespace nuvbench
