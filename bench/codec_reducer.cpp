// codec_reducer.cpp - versions 1 and 2 of this module, driven through the
// operations table of the linked library (v1, v2-w15, v2-w16) or of the
// loaded module file NUVREDUC.so (the same names with -module), and the
// version 1 level encoders (v1-2 .. v1-9) through their tables of the same
// shape
//
// The host's side of the ring is the one the module describes: the input of a
// message goes into the encoder's ring at writePos, never past limitPos, and
// Compress is called until nothing is pending; on the peer every packet goes
// to Expand and its bytes are taken in place with TakePending.
//
// Packet sizes are chosen so that one message of P bytes goes into a single
// Compress call wherever the format allows it:
//   version 1: capacity = P + 2 (a stored packet then carries all P bytes),
//              at most 32769; the encoder ring is the smallest power of two
//              that holds P (at least 1 KiB, at most 32 KiB).
//   version 2: capacity = P + kV2Headroom, at most 65535; the headroom covers
//              the stream prefix, the length fields, the final word and what
//              the coded part may outgrow its input before the gain test
//              sends the rest raw.
// When a message is larger than the ring allows to be pending, it goes in
// pieces and each piece is compressed until nothing is pending.
#include <string.h>

#include <algorithm>
#include <vector>

#include "levels/levels.h"
#include "module_host.h"
#include "nuvreduc/core.h"
#include "packet_codec.h"

namespace nuvbench {

namespace {

constexpr uint32_t kV1TableLog = 15;
constexpr uint32_t kV1DecoderWindowLog = 15;
constexpr uint32_t kV1MinWindowLog = 10;
constexpr uint32_t kV1MaxWindowLog = 15;
constexpr size_t kV1StoredHeader = 2;
constexpr size_t kV1MaxCapacity = NUVREDUC_V1_MAX_CAPACITY;
constexpr size_t kV2Headroom = 64;
constexpr size_t kV2MaxCapacity = 65535;
constexpr size_t kV2MaxPending = 65535;

// Where a codec's table comes from, and the suffix of its name.
struct Table {
    const ReducerProcs* procs;  // null: the module file could not be loaded
    const char* suffix;
};

Table LibraryTable() { return {nuvreduc_core_procs(), ""}; }

// The module file is loaded once and stays loaded for the whole run.
Table ModuleFileTable() {
    static const std::unique_ptr<nuvreduc::host::LoadedModule> module = [] {
        nuvreduc::Status status;
#ifdef NUVREDUC_MODULE_PATH
        const char* path = NUVREDUC_MODULE_PATH;
#else
        const char* path = "NUVREDUC.so";
#endif
        return nuvreduc::host::LoadedModule::Open(path, &status);
    }();
    return {module ? &module->reducer() : nullptr, "-module"};
}

Table TableFor(ReducerTable which) { return which == ReducerTable::kModuleFile ? ModuleFileTable() : LibraryTable(); }

uint32_t CeilLog2(size_t value) {
    uint32_t log = 0;
    while ((size_t{1} << log) < value) ++log;
    return log;
}

void WriteToRing(RingWindow& ring, const uint8_t* bytes, size_t length) {
    const uint32_t offset = ring.writePos & ring.mask;
    const size_t first = std::min<size_t>(length, ring.size - offset);
    memcpy(ring.base + offset, bytes, first);
    memcpy(ring.base, bytes + first, length - first);
    ring.writePos += static_cast<uint32_t>(length);
}

// How many more bytes the host may append now.
size_t RingRoom(const RingWindow& ring, size_t maxPending) {
    const uint32_t pending = ring.writePos - ring.readPos;
    const size_t untilLimit = ring.limitPos - ring.writePos;
    return std::min({untilLimit, static_cast<size_t>(ring.size - pending), maxPending - pending});
}

// Both versions share the host loop; they differ in sizes and parameters.
class ReducerCodec : public PacketCodec {
public:
    bool IsOurs() const override { return true; }

    bool EncodeMessage(const uint8_t* message, size_t length, PacketLog& log) override {
        while (length > 0) {
            const size_t piece = std::min(length, RingRoom(encoder_, maxPending_));
            if (piece == 0) return false;
            WriteToRing(encoder_, message, piece);
            message += piece;
            length -= piece;
            while (encoder_.writePos != encoder_.readPos) {
                PacketBuffer packet{};
                packet.data = log.Room(capacity_);
                packet.capacity = static_cast<uint16_t>(capacity_);
                const uint32_t before = encoder_.readPos;
                encoderProcs_->Compress(version_, &encoder_, &packet);
                if (packet.length == 0 || packet.length > capacity_) return false;
                if (encoder_.readPos == before) return false;  // no progress
                log.Commit(packet.length);
            }
        }
        log.EndMessage();
        return true;
    }

    bool DecodeMessage(PacketLog::Reader& reader, size_t length, RoundTripCheck* check) override {
        const uint32_t packets = reader.PacketsOfNextMessage();
        size_t produced = 0;
        for (uint32_t i = 0; i < packets; ++i) {
            size_t packetLength = 0;
            const uint8_t* packet = reader.NextPacket(&packetLength);
            const uint8_t* end =
                procs_->Expand(version_, packet, static_cast<uint32_t>(packetLength), &decoder_);
            if (end == nullptr || end > packet + packetLength) return false;
            uint8_t* span[2];
            uint32_t spanLength[2];
            const uint32_t spans = procs_->TakePending(&decoder_, span, spanLength);
            for (uint32_t s = 0; s < spans; ++s) {
                produced += spanLength[s];
                if (check != nullptr) check->Take(span[s], spanLength[s]);
            }
        }
        return produced == length;
    }

    bool Available() const override { return available_; }

protected:
    // A build whose coder has not landed yet answers every Compress with an
    // empty packet; a real packet of either version has at least 2 bytes.
    void ProbeCompress() {
        ResetEncoder();
        const uint8_t probe[16] = {'p', 'r', 'o', 'b', 'e'};
        WriteToRing(encoder_, probe, sizeof probe);
        std::vector<uint8_t> room(capacity_);
        PacketBuffer packet{};
        packet.data = room.data();
        packet.capacity = static_cast<uint16_t>(capacity_);
        encoderProcs_->Compress(version_, &encoder_, &packet);
        available_ = packet.length >= 2;
    }

    ReducerCodec(Table table, int32_t version, size_t capacity, size_t maxPending)
        : procs_(table.procs), suffix_(table.suffix), version_(version), capacity_(capacity),
          maxPending_(maxPending) {}

    const ReducerProcs* procs_;
    const ReducerProcs* encoderProcs_ = procs_;
    std::string suffix_;
    int32_t version_;
    size_t capacity_;
    size_t maxPending_;
    std::vector<uint8_t> encoderBlock_;
    std::vector<uint8_t> decoderBlock_;
    RingWindow encoder_{};
    RingWindow decoder_{};
    bool available_ = false;
};

// Level 1 is the module's encoder (tableLog 15); levels 2 to 12 and the
// format's limit take the decoder's windowLog, 15, as their distance limit.
class Reducer1 final : public ReducerCodec {
public:
    Reducer1(Table table, size_t maxMessage, uint32_t level)
        : ReducerCodec(table, REDUCER_V1, std::min(maxMessage + kV1StoredHeader, kV1MaxCapacity),
                       size_t{1} << kV1MaxWindowLog),
          level_(level),
          encoderA_(level == 1 ? kV1TableLog : kV1DecoderWindowLog),
          encoderWindowLog_(std::clamp(CeilLog2(maxMessage), kV1MinWindowLog, kV1MaxWindowLog)) {
        if (procs_ == nullptr) return;
        using nuvreduc::levels::Reference;
        if (level == kV1LimitLevel)
            encoderProcs_ = &nuvreduc::levels::ReferenceProcs(Reference::kFormatLimit);
        else if (level == kV1Greedy4Level)
            encoderProcs_ = &nuvreduc::levels::ReferenceProcs(Reference::kGreedyDepth4);
        else if (level != 1)
            encoderProcs_ = nuvreduc::levels::LevelProcs(level);
        encoderBlock_.resize(encoderProcs_->QueryEncoderSize(REDUCER_V1, encoderA_, encoderWindowLog_));
        decoderBlock_.resize(procs_->QueryDecoderSize(REDUCER_V1, kV1DecoderWindowLog));
        ProbeCompress();
    }

    std::string Name() const override {
        if (level_ == kV1LimitLevel) return "v1-limit" + suffix_;
        if (level_ == kV1Greedy4Level) return "v1-greedy4" + suffix_;
        return (level_ == 1 ? "v1" : "v1-" + std::to_string(level_)) + suffix_;
    }
    size_t MessageBound(size_t length) const override {
        // Every packet carries at least one byte, and none exceeds capacity.
        return (length / (capacity_ - kV1StoredHeader) + 2) * capacity_;
    }
    void ResetEncoder() override {
        std::fill(encoderBlock_.begin(), encoderBlock_.end(), 0);
        encoderProcs_->InitEncoder(REDUCER_V1, &encoder_, encoderA_, encoderWindowLog_, encoderBlock_.data(),
                                   static_cast<uint32_t>(capacity_));
    }
    void ResetDecoder() override {
        std::fill(decoderBlock_.begin(), decoderBlock_.end(), 0);
        procs_->InitDecoder(REDUCER_V1, &decoder_, kV1DecoderWindowLog, decoderBlock_.data(), 0);
    }
    StateMemory Memory() const override {
        const std::string encoder = level_ == 1 ? "QueryEncoderSize(1, 15, " : "level encoder (1, 15, ";
        return {encoderBlock_.size(), decoderBlock_.size(),
                encoder + std::to_string(encoderWindowLog_) + "), QueryDecoderSize(1, 15)"};
    }

private:
    uint32_t level_;
    uint32_t encoderA_;
    uint32_t encoderWindowLog_;
};

// Level 1 is the module's encoder; levels 2 and 3 are the library's, on the
// same state block.
class Reducer2 final : public ReducerCodec {
public:
    Reducer2(Table table, size_t maxMessage, uint32_t windowLog, uint32_t level)
        : ReducerCodec(table, REDUCER_V2, std::min(maxMessage + kV2Headroom, kV2MaxCapacity), kV2MaxPending),
          windowLog_(windowLog),
          level_(level) {
        if (procs_ == nullptr) return;
        if (level != 1) encoderProcs_ = nuvreduc::levels::LevelProcs(REDUCER_V2, level);
        const size_t block = procs_->QueryEncoderSize(REDUCER_V2, windowLog_, 0);
        encoderBlock_.resize(block);
        decoderBlock_.resize(block);
        ProbeCompress();
    }

    std::string Name() const override {
        std::string name = "v2-w" + std::to_string(windowLog_);
        if (level_ != 1) name.append(1, '-').append(std::to_string(level_));
        return name + suffix_;
    }
    size_t MessageBound(size_t length) const override {
        return (length / (capacity_ - kV2Headroom) + 2) * capacity_;
    }
    void ResetEncoder() override {
        std::fill(encoderBlock_.begin(), encoderBlock_.end(), 0);
        encoderProcs_->InitEncoder(REDUCER_V2, &encoder_, windowLog_, 0, encoderBlock_.data(),
                            static_cast<uint32_t>(capacity_));
    }
    void ResetDecoder() override {
        std::fill(decoderBlock_.begin(), decoderBlock_.end(), 0);
        procs_->InitDecoder(REDUCER_V2, &decoder_, windowLog_, decoderBlock_.data(), 0);
    }
    StateMemory Memory() const override {
        return {encoderBlock_.size(), decoderBlock_.size(),
                "QueryEncoderSize(2, " + std::to_string(windowLog_) + ") on both sides"};
    }

private:
    uint32_t windowLog_;
    uint32_t level_;
};

}  // namespace

std::unique_ptr<PacketCodec> MakeReducer1(size_t maxMessage, uint32_t level, ReducerTable table) {
    return std::make_unique<Reducer1>(TableFor(table), maxMessage, level);
}

std::unique_ptr<PacketCodec> MakeReducer2(size_t maxMessage, uint32_t windowLog, ReducerTable table,
                                          uint32_t level) {
    return std::make_unique<Reducer2>(TableFor(table), maxMessage, windowLog, level);
}

}  // namespace nuvbench
