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
// The reader checks everything: magic, format version, parameters, the
// header check, every record length, that the decoder takes every packet,
// the content length, the checksum, and that nothing follows the end
// record.  Each failure is a ContainerError with a message that names the
// input and the cause.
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

enum class ContainerErrorCode : uint8_t {
    kOk = 0,
    kBadMagic,
    kUnknownFormatVersion,
    kBadHeader,       // parameters out of range, reserved byte set, or header check mismatch
    kTruncated,       // the input ends inside the header, a record or the end record
    kBadRecord,       // a packet length beyond the stream's maxPacket
    kPacketRefused,   // the decoder refused a packet or was overrun by it
    kLengthMismatch,  // the content length differs from the end record's
    kChecksumMismatch,
    kTrailingData,    // bytes after the end record
    kReadFailed,      // the source reported an error
    kSinkFailed,      // the caller's sink asked to stop
    kBadParameters,   // (writer) parameters out of range
    kEncoderFailed,   // (writer) the encoder stopped
};

struct ContainerError {
    ContainerErrorCode code = ContainerErrorCode::kOk;
    uint64_t offset = 0;   // where in the input the fault was found
    std::string message;   // "NAME: what is wrong"
};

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
bool DecodeHeader(std::span<const uint8_t> bytes, ContainerHeader* header, ContainerErrorCode* code,
                  std::string* why);

// Something to read a container from.  Read fills `buffer` as far as it
// can: fewer bytes than asked for means the end of the input.  It returns
// false on a read error and sets *why.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual bool Read(std::span<uint8_t> buffer, size_t* got, std::string* why) = 0;
};

// A ByteSource over a buffer in memory.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const uint8_t> data) : data_(data) {}
    bool Read(std::span<uint8_t> buffer, size_t* got, std::string* why) override;

private:
    std::span<const uint8_t> data_;
};

struct PacketRecord {
    uint64_t index = 0;      // 0 for the first packet
    uint64_t offset = 0;     // of the record's length field in the input
    uint32_t length = 0;     // packet bytes
    uint64_t expanded = 0;   // bytes it expanded to (0 when not decoding)
};

struct ContainerSummary {
    StreamParams params;
    uint64_t packets = 0;
    uint64_t packetBytes = 0;     // packets alone
    uint64_t containerBytes = 0;  // the whole input
    uint64_t contentBytes = 0;    // from the end record
    uint64_t checksum = 0;        // from the end record
};

struct ReadOptions {
    // false: walk the records and check the framing only; the content
    // length and checksum are then read but not verified.
    bool decode = true;
    // Called for every packet after it was expanded (or read, without decode).
    std::function<void(const PacketRecord&, std::span<const uint8_t> packet)> onPacket;
    // The operations to decode with; the module core's when null.
    const ReducerProcs* procs = nullptr;
};

// Reads a whole container from `source`, handing the content to `sink`
// (which may be empty when only checking).  `name` goes into messages.
// Returns true when everything checked out; otherwise fills *error.
bool ReadContainer(ByteSource& source, std::string_view name, const ByteSink& sink, const ReadOptions& options,
                   ContainerSummary* summary, ContainerError* error);

// The same for a container in memory.
bool ReadContainer(std::span<const uint8_t> data, const ByteSink& sink, ContainerError* error);

// Writes a container: the header on the first output, packets as the
// encoder makes them, the end record at finish().
class ContainerWriter {
public:
    static std::optional<ContainerWriter> Create(const StreamParams& params, ByteSink output,
                                                 ContainerError* error, const ReducerProcs* procs = nullptr);

    bool write(std::span<const uint8_t> input, ContainerError* error);
    bool finish(ContainerError* error);

    const StreamParams& params() const { return encoder_.params(); }
    uint64_t bytesIn() const { return encoder_.bytesIn(); }
    uint64_t bytesOut() const { return bytesOut_; }
    uint64_t packets() const { return encoder_.packetsOut(); }

private:
    ContainerWriter(Encoder encoder, ByteSink output);
    bool emit(std::span<const uint8_t> bytes);
    bool emitHeaderOnce();
    bool fail(ContainerErrorCode code, std::string message, ContainerError* error);

    Encoder encoder_;
    ByteSink output_;
    uint64_t bytesOut_ = 0;
    bool headerWritten_ = false;
    bool outputFailed_ = false;
    ContentHash hash_;
};

}  // namespace nuvreduc::container
