// stream.hpp - the C++ stream API: an Encoder that turns bytes into packets
// and a Decoder that turns packets back into bytes
//
// The module works on one ring per direction and one packet per call; this
// layer owns the state block and the ring, feeds the ring with the caller's
// input and drives Compress, Expand and TakePending so that a caller only
// sees spans of bytes and packets.
//
// Packets carry no length of their own, so a transport must keep each
// packet's length beside it (a datagram, a length field, or the container
// of container.hpp).  Packets must reach the decoder in the order written,
// none dropped or repeated.
//
// Errors are values: every operation returns a Status.  After an error an
// Encoder or Decoder refuses all further work until reset().
//
// Instances are move-only and independent: no global state, so separate
// instances may be used on separate threads.  The memory one holds is
// memoryBytes(); ResolveParams lists the defaults' figures.  A moved-from instance owns
// nothing: every operation on it fails with kMovedFrom (reset() leaves it
// so) until another instance is moved into it.  An instance built over a
// loaded module's table must not outlive that module.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuvreduc.h"

namespace nuvreduc {

enum class ErrorCode : uint8_t {
    kOk = 0,
    kBadParameters,  // version, level, windowLog, tableLog or maxPacket out of range
    kOutOfMemory,    // the state block could not be allocated
    kPacketRefused,  // the decoder refused a packet: damaged, cut short, or with bytes after its end
    kOverrun,        // a packet produced more bytes than the decoder's ring holds
    kNoProgress,     // Compress consumed nothing although input was pending
    kBadPacket,      // Compress reported a packet length outside its buffer
    kSinkFailed,     // the caller's sink asked to stop
    kContentTooLong, // the content passes the room or the limit the caller gave
    kStopped,        // an earlier error stopped this instance; reset() it
    kMovedFrom,      // this instance was moved from and owns no stream
    // The .nuvr container (container.hpp):
    kBadMagic,              // not a container: the first bytes are not "NUVR"
    kUnknownFormatVersion,  // a container format this reader does not know
    kBadHeader,             // header check mismatch, reserved byte set, or parameters out of range
    kTruncated,             // the input ends inside the header, a record or the end record
    kBadRecord,             // a record longer than maxPacket, or not as long as its packet's own fields
    kLengthMismatch,        // the content is not as long as the end record says
    kChecksumMismatch,      // the content's checksum differs from the end record's
    kTrailingData,          // bytes after an end record that start no container
    kReadFailed,            // a byte source reported an error
    kFileError,             // FileSource (file_source.hpp) could not open a file
    // Codes from here up are free for programs built on the library to
    // carry failures of their own in a Status; the library never returns
    // them.
    kFirstCallerCode = 128,
};

// A short name for a code ("packet refused"), as nuvreduc_code_name gives
// for the C interface's codes; never null.
const char* ErrorCodeName(ErrorCode code);

// The outcome of an operation: ok, or a code and a message that says what
// went wrong in words.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status Error(ErrorCode code, std::string message) { return Status(code, std::move(message)); }

    bool ok() const { return code_ == ErrorCode::kOk; }
    explicit operator bool() const { return ok(); }
    ErrorCode code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    Status(ErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}
    ErrorCode code_ = ErrorCode::kOk;
    std::string message_;
};

// The algorithm of a stream when none is chosen (a version of 0).  Version
// 1 at its default level: on whole files it sends fewer bytes than version
// 2 at windowLog 24, decodes four to five times as fast and needs 32 KiB
// of decoder state instead of 24 MiB.
inline constexpr int32_t kDefaultVersion = REDUCER_V1;

// The parameters of one stream, as both sides must agree on them, in the
// order of the C interface's nuvreduc_params.  A zero field means "the
// default" (or, for decoderWindowLog, "derive it"); the tool, the C API and
// the Python module pass zeros through to here, so the defaults live in
// ResolveParams alone.
struct StreamParams {
    int32_t version = 0;            // 1 or 2; 0: kDefaultVersion
    uint32_t level = 0;             // the encoder's effort: version 1 1..12, version 2 1..3; the decoder ignores it
    uint32_t windowLog = 0;         // the encoder's ring, 2^windowLog bytes
    uint32_t tableLog = 0;          // version 1: 10 to 15 (distances reach 2^tableLog - 11 back)
    uint32_t maxPacket = 0;         // the largest packet Compress is asked to fill
    uint32_t decoderWindowLog = 0;  // the decoder's ring; version 2: always windowLog
};

// Defaults by version for a stream of unknown length (version 0: the
// default version).
StreamParams DefaultParams(int32_t version);

// Checks `params`, fills in defaults for zero fields and the decoder's
// windowLog, and stores the result in *resolved.
//
// Defaults: version 1 (kDefaultVersion); version 1 level 5, tableLog 15,
// windowLog 15, maxPacket 16384 (32 KiB of decoder ring, 288 KiB of
// encoder state at level 1); version 2 level 1, maxPacket 16384 and
// windowLog 16 (96 KiB + 528 bytes of state per direction).  When
// `inputSize` gives the length of the whole input (a buffer, a file), a
// version 2 windowLog of 0 becomes the smallest one that serves that input
// as well as the largest does, up to 24 (24 MiB + 528 bytes); a stream of
// unknown length gets 16.  The container records the windowLog it used,
// so its reader never depends on this rule.
//
// Ranges:
//   version 1: tableLog 10..15, windowLog 10..20, maxPacket 3..32769,
//              decoder windowLog 10..15, at least tableLog, and its ring
//              must hold the bytes of one packet, min(3 * maxPacket,
//              2^windowLog);
//   version 2: windowLog 4..24, maxPacket 10..65535, decoder windowLog
//              equal to windowLog.
// Levels: version 1 1..12 (default 5), version 2 1..3 (default 1); level 1
// is the module's own encoder, the levels above it the library's searching
// encoders, which the same decoder expands.
Status ResolveParams(const StreamParams& params, StreamParams* resolved,
                     std::optional<uint64_t> inputSize = std::nullopt);

// The table of operations of the statically linked module core.
const ReducerProcs& CoreProcs();

// Where packets go (Encoder) and where expanded bytes go (Decoder).  The span
// is valid only during the call; return false to stop the stream.
using ByteSink = std::function<bool(std::span<const uint8_t>)>;

// The bytes of a string, for the overloads that take text.
inline std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class Encoder {
public:
    // Builds an encoder for `params` over `procs` (the core's by default).
    // Returns nothing and sets *status when the parameters are out of range
    // or the state block cannot be allocated.
    [[nodiscard]] static std::optional<Encoder> Create(const StreamParams& params, Status* status);
    [[nodiscard]] static std::optional<Encoder> Create(const StreamParams& params, const ReducerProcs& procs,
                                                       Status* status);

    Encoder(Encoder&&) noexcept;
    Encoder& operator=(Encoder&&) noexcept;
    ~Encoder();

    // Takes all of `input` into the stream.  Packets go to `sink` whenever
    // the ring is full; a tail of less than one ring's worth may stay
    // pending until the next write() or flush().  Packet boundaries depend
    // only on the bytes and the flush points, not on how input is split.
    Status write(std::span<const uint8_t> input, const ByteSink& sink);
    Status write(std::string_view input, const ByteSink& sink) { return write(AsBytes(input), sink); }

    // Packetises everything pending: when it returns, the peer can expand
    // every byte written so far.  History is kept for the packets after it.
    Status flush(const ByteSink& sink);

    // write() then flush(): one message in, its packets out, as a
    // packet-per-message link needs.  An empty message makes no packet.
    Status encode(std::span<const uint8_t> input, const ByteSink& sink);
    // The same, appending each packet to *packets.
    Status encode(std::span<const uint8_t> input, std::vector<std::vector<uint8_t>>* packets);
    Status encode(std::string_view input, const ByteSink& sink) { return encode(AsBytes(input), sink); }
    Status encode(std::string_view input, std::vector<std::vector<uint8_t>>* packets) {
        return encode(AsBytes(input), packets);
    }

    // Starts a new stream with the same parameters.  A moved-from encoder
    // stays moved from.
    void reset();

    // The parameters in use, every default filled in (all zero once moved
    // from).
    const StreamParams& params() const;
    uint32_t pendingBytes() const;  // written, not yet in a packet
    uint64_t bytesIn() const;
    uint64_t packetsOut() const;
    uint64_t packetBytesOut() const;
    // What the encoder holds on the heap: its state block and its packet
    // buffer (0 once moved from).
    size_t memoryBytes() const;

private:
    struct State;
    explicit Encoder(std::unique_ptr<State> state);
    // Everything of the stream lives in one owned object, so that a move
    // hands over all of it and leaves nothing behind.
    std::unique_ptr<State> state_;
};

// The most that encoding one message of `length` bytes in one encode()
// call can give, for sizing buffers: its packets' bytes all together, and
// their number.  Both 0 when the parameters are out of range; UINT64_MAX
// stands for a bound beyond 64 bits.
struct PacketsBound {
    uint64_t bytes = 0;
    uint64_t count = 0;
};
PacketsBound MessagePacketsBound(const StreamParams& params, uint64_t length);

// The most bytes that one packet can expand to in a decoder with `params`:
// a packet that would give more is refused (kOverrun).  0 when the
// parameters are out of range.
uint32_t PacketExpansionBound(const StreamParams& params);

class Decoder {
public:
    // Builds a decoder for the stream that an encoder with `params` writes;
    // the decoder's windowLog is derived from them unless given.
    [[nodiscard]] static std::optional<Decoder> Create(const StreamParams& params, Status* status);
    [[nodiscard]] static std::optional<Decoder> Create(const StreamParams& params, const ReducerProcs& procs,
                                                       Status* status);

    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;
    ~Decoder();

    // Expands one whole packet and hands its bytes to `sink` (one or two
    // spans, valid during the call only).  An empty packet is refused like
    // any other damaged one: no packet of either format is shorter than 2
    // bytes.
    //
    // The packets are checked as far as their formats allow, and a packet
    // that fails is refused (kPacketRefused, with the reason) and stops the
    // decoder: a version 1 packet whose tokens need bits beyond its end (a
    // packet cut short), or that holds bytes after the byte with its last
    // token's last bit (or after its stored bytes), which no encoder
    // writes; a version 2 packet whose fields or coded steps do not
    // decode.  Version 1 has no check of its own beyond that: a packet
    // damaged without changing its length expands into wrong bytes, and
    // only a check of the link (or the container's XXH64) can catch it.
    // Over the linked core the version 1 check is free; over a loaded
    // module file the tokens are walked once more before Expand.
    Status expand(std::span<const uint8_t> packet, const ByteSink& sink);
    // The same, appending the bytes to *out.
    Status expand(std::span<const uint8_t> packet, std::vector<uint8_t>* out);
    Status expand(std::string_view packet, const ByteSink& sink) { return expand(AsBytes(packet), sink); }
    Status expand(std::string_view packet, std::vector<uint8_t>* out) { return expand(AsBytes(packet), out); }
    // The same, appending the bytes to *out as text.
    Status expand(std::span<const uint8_t> packet, std::string* out);

    // Starts a new stream: zero-fills the state block and initialises it.
    // A moved-from decoder stays moved from.
    void reset();

    bool stopped() const;
    // The parameters in use, every default filled in (all zero once moved
    // from).
    const StreamParams& params() const;
    uint64_t packetsIn() const;
    uint64_t bytesOut() const;
    // The bytes of the last packet that the decoder read: for version 2,
    // up to the end of its raw tail (a container checks records against
    // it); for version 1, up to the byte that holds its last token's last
    // bit, which a packet that passed the check ends with.
    uint32_t lastPacketRead() const;
    // What the decoder holds on the heap: its state block (0 once moved from).
    size_t memoryBytes() const;

private:
    struct State;
    explicit Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace nuvreduc
