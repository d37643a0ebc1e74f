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
// instances may be used on separate threads.  An instance built over a
// loaded module's table must not outlive that module.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nuvreduc.h"

namespace nuvreduc {

enum class ErrorCode : uint8_t {
    kOk = 0,
    kBadParameters,  // version, windowLog, tableLog or maxPacket out of range
    kOutOfMemory,    // the state block could not be allocated
    kPacketRefused,  // Expand refused a packet
    kOverrun,        // a packet produced more bytes than the decoder's ring holds
    kNoProgress,     // Compress consumed nothing although input was pending
    kBadPacket,      // Compress reported a packet length outside its buffer
    kSinkFailed,     // the caller's sink asked to stop
    kStopped,        // an earlier error stopped this instance; reset() it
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
    // The command-line tool:
    kBadOption,             // a command line that cannot be carried out
    kFileError,             // a file could not be opened, written, committed or removed
};

// The outcome of an operation: ok, or a code and a message that says what
// went wrong in words.
class Status {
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

// The parameters of one stream, as both sides must agree on them.  A zero
// field means "the default" (or, for decoderWindowLog, "derive it").
struct StreamParams {
    int32_t version = REDUCER_V2;
    uint32_t tableLog = 0;          // version 1: 10 to 15 (distances reach 2^tableLog - 11 back)
    uint32_t windowLog = 0;         // the encoder's ring, 2^windowLog bytes
    uint32_t maxPacket = 0;         // the largest packet Compress is asked to fill
    uint32_t decoderWindowLog = 0;  // the decoder's ring; version 2: always windowLog
    uint32_t level = 0;             // the encoder's effort: version 1 1..9, version 2 1; the decoder ignores it
};

// Defaults by version (tableLog 15 for version 1).
StreamParams DefaultParams(int32_t version);

// Checks `params`, fills in defaults for zero fields and the decoder's
// windowLog, and stores the result in *resolved.  Ranges:
//   version 1: tableLog 10..15, windowLog 10..20, maxPacket 3..32769,
//              decoder windowLog 10..15, at least tableLog, and its ring
//              must hold the bytes of one packet, min(3 * maxPacket,
//              2^windowLog);
//   version 2: windowLog 4..24, maxPacket 10..65535, decoder windowLog
//              equal to windowLog.
// Levels: version 1 1..9, version 2 1; level 1 is the module's own encoder.
Status ResolveParams(const StreamParams& params, StreamParams* resolved);

// The table of operations of the statically linked module core.
const ReducerProcs& CoreProcs();

// Where packets go (Encoder) and where expanded bytes go (Decoder).  The span
// is valid only during the call; return false to stop the stream.
using ByteSink = std::function<bool(std::span<const uint8_t>)>;

class StateBlock;

class Encoder {
public:
    // Builds an encoder for `params` over `procs` (the core's by default).
    // Returns nothing and sets *status when the parameters are out of range
    // or the state block cannot be allocated.
    static std::optional<Encoder> Create(const StreamParams& params, Status* status);
    static std::optional<Encoder> Create(const StreamParams& params, const ReducerProcs& procs,
                                         Status* status);

    Encoder(Encoder&&) noexcept;
    Encoder& operator=(Encoder&&) noexcept;
    ~Encoder();

    // Takes all of `input` into the stream.  Packets go to `sink` whenever
    // the ring is full; a tail of less than one ring's worth may stay
    // pending until the next write() or flush().  Packet boundaries depend
    // only on the bytes and the flush points, not on how input is split.
    Status write(std::span<const uint8_t> input, const ByteSink& sink);

    // Packetises everything pending: when it returns, the peer can expand
    // every byte written so far.  History is kept for the packets after it.
    Status flush(const ByteSink& sink);

    // write() then flush(): one message in, its packets out, as a
    // packet-per-message link needs.
    Status encode(std::span<const uint8_t> input, const ByteSink& sink);
    // The same, appending each packet to *packets.
    Status encode(std::span<const uint8_t> input, std::vector<std::vector<uint8_t>>* packets);

    // Starts a new stream with the same parameters.
    void reset();

    const StreamParams& params() const { return params_; }
    uint32_t pendingBytes() const;  // written, not yet in a packet
    uint64_t bytesIn() const { return bytesIn_; }
    uint64_t packetsOut() const { return packetsOut_; }
    uint64_t packetBytesOut() const { return packetBytesOut_; }

private:
    Encoder(const StreamParams& params, const ReducerProcs& procs, std::unique_ptr<StateBlock> block,
            std::unique_ptr<uint8_t[]> packet);
    void initialise();
    uint32_t room() const;
    void appendToRing(std::span<const uint8_t> bytes);
    Status emitPacket(const ByteSink& sink);
    Status fail(Status status);

    StreamParams params_;
    const ReducerProcs* procs_;
    std::unique_ptr<StateBlock> block_;
    std::unique_ptr<uint8_t[]> packet_;
    RingWindow window_{};
    uint32_t pendingLimit_ = 0;
    uint64_t bytesIn_ = 0;
    uint64_t packetsOut_ = 0;
    uint64_t packetBytesOut_ = 0;
    std::string stoppedBy_;
};

class Decoder {
public:
    // Builds a decoder for the stream that an encoder with `params` writes;
    // the decoder's windowLog is derived from them unless given.
    static std::optional<Decoder> Create(const StreamParams& params, Status* status);
    static std::optional<Decoder> Create(const StreamParams& params, const ReducerProcs& procs,
                                         Status* status);

    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;
    ~Decoder();

    // Expands one whole packet and hands its bytes to `sink` (one or two
    // spans, valid during the call only).
    Status expand(std::span<const uint8_t> packet, const ByteSink& sink);
    // The same, appending the bytes to *out.
    Status expand(std::span<const uint8_t> packet, std::vector<uint8_t>* out);

    // Starts a new stream: zero-fills the state block and initialises it.
    void reset();

    bool stopped() const { return !stoppedBy_.empty(); }
    const StreamParams& params() const { return params_; }
    uint64_t packetsIn() const { return packetsIn_; }
    uint64_t bytesOut() const { return bytesOut_; }
    // The bytes of the last packet that Expand reported reading: for
    // version 2, up to the end of its raw tail (a container checks records
    // against it); version 1's Expand does not say.
    uint32_t lastPacketRead() const { return lastRead_; }

private:
    Decoder(const StreamParams& params, const ReducerProcs& procs, std::unique_ptr<StateBlock> block);
    void initialise();
    Status fail(Status status);

    StreamParams params_;
    const ReducerProcs* procs_;
    std::unique_ptr<StateBlock> block_;
    RingWindow window_{};
    uint64_t packetsIn_ = 0;
    uint64_t bytesOut_ = 0;
    uint32_t lastRead_ = 0;
    std::string stoppedBy_;
};

}  // namespace nuvreduc
