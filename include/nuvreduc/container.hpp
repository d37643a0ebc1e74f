// container.hpp - the .nuvr container: a stream of packets as a file
//
// Packets carry no length of their own, so a file frames them.  Layout (all
// multi-byte fields little-endian; docs/container.md has the full text):
//
//   header, 16 bytes:
//     0  magic "NUVR"             4
//     4  format version (1)       1
//     5  algorithm (1 or 2)       1
//     6  tableLog (v1; 0 for v2)  1
//     7  windowLog (encoder)      1
//     8  decoder windowLog        1
//     9  reserved, 0              1
//    10  maxPacket                2
//    12  header check             4  low 32 bits of XXH64 of bytes 0..11
//   packet records: length (2 bytes, 1..maxPacket), then the packet
//   end record: 0 (2 bytes), content length (8), XXH64 of the content (8)
//
//
// Containers may follow one another in one input; a reader takes them as
// one content, each checked on its own, as concatenated gzip members are.
//
// The reader checks everything: magic, format version, parameters, the
// header check, every record length against the bytes its packet's own
// fields use, that the decoder takes every packet, the content length, the
// checksum, and that nothing but another container follows an end record.
// Each failure is a Status with a code from nuvreduc::ErrorCode and a
// message that names the input and the cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nuvreduc/stream.hpp"

namespace nuvreduc::container {

inline constexpr uint8_t kMagic[4] = {'N', 'U', 'V', 'R'};
inline constexpr uint8_t kFormatVersion = 1;
inline constexpr size_t kHeaderBytes = 16;
inline constexpr size_t kRecordLengthBytes = 2;
inline constexpr size_t kEndRecordBytes = kRecordLengthBytes + 8 + 8;
inline constexpr const char* kSuffix = ".nuvr";

// The header's fields, decoded.
struct ContainerHeader {
    StreamParams params;  // resolved: every field set
};

// XXH64 (seed 0) of a byte stream, fed in pieces.
class ContentHash {
public:
    ContentHash() { reset(); }
    void reset();
    void update(std::span<const uint8_t> bytes);
    uint64_t digest() const;
    static uint64_t Of(std::span<const uint8_t> bytes);

private:
    alignas(8) unsigned char state_[96];
};

// Encodes and decodes the 16-byte header.  DecodeHeader checks magic,
// format version, reserved byte, header check and parameters.
void EncodeHeader(const StreamParams& resolved, uint8_t out[kHeaderBytes]);
Status DecodeHeader(std::span<const uint8_t> bytes, ContainerHeader* header);

// What a version 1 packet's own fields say about it: its header gives the
// stored length or the token count, and the tokens, walked, give the bits
// they use.  The packet's bytes end with the byte that holds the last
// token's last bit (or the last stored byte): that is `bytesUsed`.
struct V1PacketFacts {
    bool stored = false;
    uint32_t storedLength = 0;
    uint32_t tokens = 0, literals = 0, matches = 0, shortMatches = 0;
    uint64_t produced = 0;     // bytes the tokens produce
    uint32_t longestMatch = 0;
    uint32_t bitsUsed = 0;     // by the tokens, after the 2-byte header
    uint64_t bytesUsed = 0;    // by header and body
    bool bitsMissing = false;  // the tokens need more bits than the packet holds
};

// Walks a version 1 packet (at least 2 bytes; shorter ones give false).
bool WalkV1Packet(std::span<const uint8_t> packet, V1PacketFacts* facts);

// Checks that a packet's record holds the packet and nothing more: the
// bytes its fields use, plus only the trailing bytes its format defines
// (version 2: up to two bytes after a raw tail of fewer than two).
// `expanded` is what the packet expanded to and `read` the bytes the
// version 2 decoder reported reading; version 1 walks its tokens instead,
// and for it both may be absent (when only the framing is checked).
Status CheckPacketExtent(int32_t version, std::span<const uint8_t> packet, bool first,
                         std::optional<uint64_t> expanded, std::optional<uint32_t> read);

// Something to read a container from.  Read fills `buffer` as far as it
// can: fewer bytes than asked for means the end of the input.  A read
// error is a Status with code kReadFailed.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual Status Read(std::span<uint8_t> buffer, size_t* got) = 0;
};

// A ByteSource over a buffer in memory.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const uint8_t> data) : data_(data) {}
    Status Read(std::span<uint8_t> buffer, size_t* got) override;

private:
    std::span<const uint8_t> data_;
};

struct PacketRecord {
    uint64_t member = 0;     // which container of the input, 0 for the first
    uint64_t index = 0;      // within its container, 0 for the first packet
    uint64_t offset = 0;     // of the record's length field in the input
    uint32_t length = 0;     // packet bytes
    uint64_t expanded = 0;   // bytes it expanded to (0 when not decoding)
};

// Over all containers of the input, which follow one another.
struct ContainerSummary {
    StreamParams params;          // of the first container
    uint64_t members = 0;         // containers read
    uint64_t packets = 0;
    uint64_t packetBytes = 0;     // packets alone
    uint64_t containerBytes = 0;  // the input read, all of it on success
    uint64_t contentBytes = 0;    // from the end records
    uint64_t checksum = 0;        // from the last end record
};

struct ReadOptions {
    // false: walk the records and check the framing only; the content
    // length and checksum are then read but not verified.
    bool decode = true;
    // Called for every container's header once it has been checked.
    std::function<void(const ContainerHeader&, uint64_t member)> onHeader;
    // Called for every packet after it was expanded (or read, without decode).
    std::function<void(const PacketRecord&, std::span<const uint8_t> packet)> onPacket;
    // The operations to decode with; the module core's when null.
    const ReducerProcs* procs = nullptr;
};

// Reads the containers in `source` to its end, handing the content to
// `sink` (which may be empty when only checking).  `name` starts every
// message.  The summary is filled as far as reading got, also on failure.
Status ReadContainer(ByteSource& source, std::string_view name, const ByteSink& sink, const ReadOptions& options,
                     ContainerSummary* summary);

// The same for containers in memory, named "<memory>".
Status ReadContainer(std::span<const uint8_t> data, const ByteSink& sink);

// Writes a container: the header on the first output, packets as the
// encoder makes them, the end record at finish().
class ContainerWriter {
public:
    // Nothing, and *status set, when the parameters are out of range or the
    // encoder cannot be built.
    static std::optional<ContainerWriter> Create(const StreamParams& params, ByteSink output, Status* status,
                                                 const ReducerProcs* procs = nullptr);

    // A failed output gives kSinkFailed; the encoder's own failures keep
    // their codes.
    Status write(std::span<const uint8_t> input);
    Status finish();

    const StreamParams& params() const { return encoder_.params(); }
    uint64_t bytesIn() const { return encoder_.bytesIn(); }
    uint64_t bytesOut() const { return bytesOut_; }
    uint64_t packets() const { return encoder_.packetsOut(); }

private:
    ContainerWriter(Encoder encoder, ByteSink output);
    bool emit(std::span<const uint8_t> bytes);
    bool emitHeaderOnce();
    bool emitPacket(std::span<const uint8_t> packet);
    Status failed(const Status& encoderStatus) const;

    Encoder encoder_;
    ByteSink output_;
    uint64_t bytesOut_ = 0;
    bool headerWritten_ = false;
    bool outputFailed_ = false;
    ContentHash hash_;
};

}  // namespace nuvreduc::container
