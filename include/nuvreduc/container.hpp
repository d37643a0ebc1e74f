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
#include <memory>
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

// Decodes the 16-byte header: checks magic, format version, reserved byte,
// header check and parameters.
Status DecodeHeader(std::span<const uint8_t> bytes, ContainerHeader* header);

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
// message; an empty one (an input in memory) starts none.  The summary is filled as far as reading got, also on failure.
Status ReadContainer(ByteSource& source, std::string_view name, const ByteSink& sink, const ReadOptions& options,
                     ContainerSummary* summary);

// The same for containers in memory; messages name no input.
Status ReadContainer(std::span<const uint8_t> data, const ByteSink& sink);

// Writes a container: the header on the first output, packets as the
// encoder makes them, the end record at finish().
class ContainerWriter {
public:
    // Nothing, and *status set, when the parameters are out of range or the
    // encoder cannot be built.  `inputSize`, when the whole input's length
    // is known, lets the defaults fit the window to it (ResolveParams).
    [[nodiscard]] static std::optional<ContainerWriter> Create(const StreamParams& params, ByteSink output,
                                                               Status* status, const ReducerProcs* procs = nullptr,
                                                               std::optional<uint64_t> inputSize = std::nullopt);

    ContainerWriter(ContainerWriter&&) noexcept;
    ContainerWriter& operator=(ContainerWriter&&) noexcept;
    ~ContainerWriter();

    // A failed output gives kSinkFailed; the encoder's own failures keep
    // their codes.
    Status write(std::span<const uint8_t> input);
    Status finish();

    // The parameters in use, every default filled in; the header records them.
    const StreamParams& params() const;
    uint64_t bytesIn() const;
    uint64_t bytesOut() const;
    uint64_t packets() const;

private:
    struct State;
    explicit ContainerWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace nuvreduc::container
