// packet_codec.h - one packet codec as the benchmark drives it
//
// The setting is a live stream cut into messages of P bytes.  Each message is
// compressed as soon as it arrives (one or more packets), the packets are sent
// in order, and the peer decodes them in order and hands the bytes on.  Every
// codec runs in its own best streaming mode: those that can keep the history of
// earlier messages do, those that cannot compress each message on its own.
//
// A codec owns both sides of one stream.  The benchmark resets a side before
// each timed pass, so the set-up cost is never timed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace nuvbench {

// Where the encoder puts its packets: one flat byte buffer, each packet's
// length recorded apart (the framing, which the ratio does not count), and the
// number of packets of each message.
class PacketLog {
public:
    void Reserve(size_t bytes, size_t messages);
    void Clear();

    // Room for the next packet: at least `bytes` bytes at the returned address.
    uint8_t* Room(size_t bytes);
    // Records a packet of `length` bytes written at the last Room().
    void Commit(size_t length);
    // Closes the current message.
    void EndMessage();

    size_t PayloadBytes() const { return used_; }
    size_t PacketCount() const { return lengths_.size(); }
    size_t MessageCount() const { return packetsPerMessage_.size(); }

    // Reading back, message by message.
    class Reader {
    public:
        explicit Reader(const PacketLog& log) : log_(log) {}
        uint32_t PacketsOfNextMessage() { return log_.packetsPerMessage_[message_++]; }
        const uint8_t* NextPacket(size_t* length) {
            *length = log_.lengths_[packet_];
            const uint8_t* at = log_.bytes_.data() + offset_;
            offset_ += log_.lengths_[packet_++];
            return at;
        }

    private:
        const PacketLog& log_;
        size_t message_ = 0;
        size_t packet_ = 0;
        size_t offset_ = 0;
    };

private:
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
    std::vector<uint32_t> lengths_;
    std::vector<uint32_t> packetsPerMessage_;
    uint32_t packetsInMessage_ = 0;
};

// Checks decoded bytes against the original input, span by span.  Timed
// passes pass no checker: the consumer then takes the bytes where they are.
class RoundTripCheck {
public:
    RoundTripCheck(const uint8_t* expected, size_t size) : expected_(expected), size_(size) {}
    void Take(const uint8_t* bytes, size_t length);
    bool Complete() const { return ok_ && at_ == size_; }
    bool Ok() const { return ok_; }
    size_t At() const { return at_; }

private:
    const uint8_t* expected_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// State memory of one stream, in bytes; `note` says how the figure was had
// (a size query, a documented constant, or counted allocations).
struct StateMemory {
    size_t encoder = 0;
    size_t decoder = 0;
    std::string note;
};

class PacketCodec {
public:
    virtual ~PacketCodec() = default;

    virtual std::string Name() const = 0;
    // True for this project's own versions (the subjects of the targets).
    virtual bool IsOurs() const { return false; }
    // True for the physical limit, which is no codec a user would pick.
    virtual bool IsReference() const { return false; }
    // False when the codec is not built into this binary yet.
    virtual bool Available() const { return true; }

    // Largest output of one message of `length` bytes, all its packets together.
    virtual size_t MessageBound(size_t length) const = 0;

    // Fresh stream state on one side.
    virtual void ResetEncoder() = 0;
    virtual void ResetDecoder() = 0;

    // Compresses one message into one or more packets of `log`, then closes
    // the message.  Returns false if the codec reports an error.
    virtual bool EncodeMessage(const uint8_t* message, size_t length, PacketLog& log) = 0;

    // Called after the last message of a stream: a whole-buffer anchor
    // compresses here.  Returns false if the codec reports an error.
    virtual bool FinishStream(PacketLog& log) {
        (void)log;
        return true;
    }

    // Decodes the packets of one message of `length` bytes from `reader` and
    // hands the bytes to `check` when it is not null.  Returns false when the
    // codec refuses a packet or yields a different number of bytes.
    virtual bool DecodeMessage(PacketLog::Reader& reader, size_t length, RoundTripCheck* check) = 0;

    // State memory, read after the codec has run a whole stream.
    virtual StateMemory Memory() const = 0;
};

// Every codec of the comparison for messages of at most `maxMessage` bytes,
// in the order of the tables.
std::vector<std::unique_ptr<PacketCodec>> MakeCodecs(size_t maxMessage);

// Factories, one per codec file.
// This module's codecs run through the linked library's table, or through
// the loaded module file's (names ending in -module).
enum class ReducerTable { kLibrary, kModuleFile };
// MakeReducer1's levels for the references of levels::ReferenceProcs: the
// format's limit (v1-limit) and a greedy parse of depth 4 (v1-greedy4).
inline constexpr uint32_t kV1LimitLevel = 0;
inline constexpr uint32_t kV1Greedy4Level = 100;
std::unique_ptr<PacketCodec> MakeReducer1(size_t maxMessage, uint32_t level,
                                          ReducerTable table = ReducerTable::kLibrary);
std::unique_ptr<PacketCodec> MakeReducer2(size_t maxMessage, uint32_t windowLog,
                                          ReducerTable table = ReducerTable::kLibrary, uint32_t level = 1);
std::unique_ptr<PacketCodec> MakeLz4Stream(size_t maxMessage, int hcLevel);
std::unique_ptr<PacketCodec> MakeZstdFlush(size_t maxMessage, int level);
std::unique_ptr<PacketCodec> MakeZlibSyncFlush(size_t maxMessage, int level);
std::unique_ptr<PacketCodec> MakeLzo1x1(size_t maxMessage);
std::unique_ptr<PacketCodec> MakeSnappy(size_t maxMessage);
std::unique_ptr<PacketCodec> MakeMemcpy(size_t maxMessage);
std::unique_ptr<PacketCodec> MakeLibdeflateAnchor(int level);

}  // namespace nuvbench
