// encoder.cpp - bytes in, packets out
//
// The ring is filled at writePos up to the pending limit that InitEncoder
// set (limitPos - readPos stays constant), and Compress is called only when
// the ring is full or when the caller flushes.  So the packets depend on
// the bytes and the flush points alone, not on how the caller splits its
// input, and every packet that is not a flush's last one is made with as
// much input pending as the encoder allows, which gives it the most to code.
//
// Level 1 is the module's own encoder, through the table the caller gave;
// version 1 levels 2 to 12 and version 2 level 2 are the library's level
// encoders, served through a table of the same shape.  Version 1's take the
// decoder's windowLog (their distance limit) as their first size argument
// instead of a tableLog; version 2's takes the windowLog as level 1 does.
//
// The packet buffer is zero-filled and kept so.  A version 2 packet may end
// in up to two bytes that no field covers and that the format lets Compress
// leave unwritten.  This library's module writes them as zeros itself; a
// module file loaded in its place (the tool's --module) need not, and the
// zero fill makes them go out as zeros there too instead of as leftovers of
// the previous packet.
#include <algorithm>
#include <cstring>

#include "nuvreduc/stream.hpp"
#include "levels/levels.h"
#include "ring/ring_range.h"
#include "state_block.hpp"

namespace nuvreduc {

namespace {

// codedCount and the 16-bit length fields of a version 2 packet carry at
// most this many input bytes.
constexpr uint32_t kV2MaxPending = NUVREDUC_V2_MAX_PACKET_INPUT;

bool UsesLevelEncoder(const StreamParams& p) { return p.level >= levels::kMinLevel; }

const ReducerProcs& EncoderProcs(const StreamParams& p, const ReducerProcs& procs) {
    return UsesLevelEncoder(p) ? *levels::LevelProcs(p.version, p.level) : procs;
}

// InitEncoder's and QueryEncoderSize's first size argument.
uint32_t EncoderArgumentA(const StreamParams& p) {
    if (p.version != REDUCER_V1) return p.windowLog;
    return UsesLevelEncoder(p) ? p.decoderWindowLog : p.tableLog;
}

}  // namespace

// Everything of one encoder's stream.  The window points into the block,
// and both live here, so a move of the Encoder hands them over together.
struct Encoder::State {
    StreamParams params;
    const ReducerProcs* procs = nullptr;
    std::unique_ptr<StateBlock> block;
    std::unique_ptr<uint8_t[]> packet;
    RingWindow window{};
    uint32_t pendingLimit = 0;
    uint64_t bytesIn = 0;
    uint64_t packetsOut = 0;
    uint64_t packetBytesOut = 0;
    std::string stoppedBy;

    void initialise();
    void reset();
    uint32_t pending() const { return window.writePos - window.readPos; }
    uint32_t room() const { return pendingLimit - pending(); }
    void appendToRing(std::span<const uint8_t> bytes);
    Status emitPacket(const ByteSink& sink);
    Status fail(Status status);
    Status write(std::span<const uint8_t> input, const ByteSink& sink);
    Status flush(const ByteSink& sink);
};

void Encoder::State::initialise() {
    window = RingWindow{};
    procs->InitEncoder(params.version, &window, EncoderArgumentA(params), params.windowLog, block->data(),
                       params.maxPacket);
    pendingLimit = window.limitPos - window.readPos;
    if (params.version == REDUCER_V2) pendingLimit = std::min(pendingLimit, kV2MaxPending);
    pendingLimit = std::min(pendingLimit, window.size);
    bytesIn = packetsOut = packetBytesOut = 0;
    stoppedBy.clear();
}

void Encoder::State::reset() {
    block->Zero();
    std::memset(packet.get(), 0, params.maxPacket);
    initialise();
}

void Encoder::State::appendToRing(std::span<const uint8_t> bytes) {
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    ring::CopyIntoRing(window.base, window.size, window.writePos, bytes.data(), n);
    window.writePos += n;
}

Status Encoder::State::fail(Status status) {
    stoppedBy = status.message();
    return status;
}

Status Encoder::State::emitPacket(const ByteSink& sink) {
    PacketBuffer out{};
    out.data = packet.get();
    out.capacity = static_cast<uint16_t>(params.maxPacket);
    const uint32_t before = window.readPos, waiting = pending();
    procs->Compress(params.version, &window, &out);
    const uint32_t consumed = window.readPos - before;
    if (consumed == 0 || consumed > waiting)
        return fail(Status::Error(ErrorCode::kNoProgress, "Compress consumed " + std::to_string(consumed) + " of " +
                                                              std::to_string(waiting) + " pending bytes"));
    if (out.length == 0 || out.length > params.maxPacket)
        return fail(Status::Error(ErrorCode::kBadPacket, "Compress reported a packet of " +
                                                             std::to_string(out.length) + " bytes in a buffer of " +
                                                             std::to_string(params.maxPacket)));
    ++packetsOut;
    packetBytesOut += out.length;
    const bool taken = sink(std::span<const uint8_t>(packet.get(), out.length));
    std::memset(packet.get(), 0, out.length);
    if (!taken) return fail(Status::Error(ErrorCode::kSinkFailed, "the packet sink stopped the stream"));
    return Status();
}

Status Encoder::State::write(std::span<const uint8_t> input, const ByteSink& sink) {
    while (!input.empty()) {
        const uint32_t space = room();
        if (space == 0) {
            if (Status status = emitPacket(sink); !status) return status;
            continue;
        }
        const size_t n = std::min<size_t>(space, input.size());
        appendToRing(input.first(n));
        input = input.subspan(n);
        bytesIn += n;
    }
    return Status();
}

Status Encoder::State::flush(const ByteSink& sink) {
    while (pending() != 0)
        if (Status status = emitPacket(sink); !status) return status;
    return Status();
}

std::optional<Encoder> Encoder::Create(const StreamParams& params, Status* status) {
    return Create(params, CoreProcs(), status);
}

std::optional<Encoder> Encoder::Create(const StreamParams& params, const ReducerProcs& procs, Status* status) {
    Status ignored;
    Status& result = status ? *status : ignored;
    StreamParams resolved;
    result = ResolveParams(params, &resolved);
    if (!result) return std::nullopt;
    const ReducerProcs& encoderProcs = EncoderProcs(resolved, procs);
    const uint32_t bytes =
        encoderProcs.QueryEncoderSize(resolved.version, EncoderArgumentA(resolved), resolved.windowLog);
    if (bytes == 0) {
        result = Status::Error(ErrorCode::kBadParameters, "the module does not serve these encoder parameters");
        return std::nullopt;
    }
    auto state = std::unique_ptr<State>(new (std::nothrow) State);
    if (state) {
        state->block = StateBlock::Allocate(bytes);
        state->packet.reset(new (std::nothrow) uint8_t[resolved.maxPacket]());
    }
    if (!state || !state->block || !state->packet) {
        result = Status::Error(ErrorCode::kOutOfMemory,
                               "cannot allocate an encoder state block of " + std::to_string(bytes) + " bytes");
        return std::nullopt;
    }
    state->params = resolved;
    state->procs = &encoderProcs;
    state->initialise();
    result = Status();
    return Encoder(std::move(state));
}

Encoder::Encoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&&) noexcept = default;
Encoder::~Encoder() = default;

namespace {

const StreamParams kNoParams{};

Status Refusal(const std::string* stoppedBy) {
    if (!stoppedBy) return Status::Error(ErrorCode::kMovedFrom, "the encoder was moved from");
    if (!stoppedBy->empty()) return Status::Error(ErrorCode::kStopped, "encoder stopped earlier: " + *stoppedBy);
    return Status();
}

}  // namespace

Status Encoder::write(std::span<const uint8_t> input, const ByteSink& sink) {
    if (Status refused = Refusal(state_ ? &state_->stoppedBy : nullptr); !refused) return refused;
    return state_->write(input, sink);
}

Status Encoder::flush(const ByteSink& sink) {
    if (Status refused = Refusal(state_ ? &state_->stoppedBy : nullptr); !refused) return refused;
    return state_->flush(sink);
}

Status Encoder::encode(std::span<const uint8_t> input, const ByteSink& sink) {
    if (Status status = write(input, sink); !status) return status;
    return flush(sink);
}

Status Encoder::encode(std::span<const uint8_t> input, std::vector<std::vector<uint8_t>>* packets) {
    return encode(input, [packets](std::span<const uint8_t> packet) {
        packets->emplace_back(packet.begin(), packet.end());
        return true;
    });
}

void Encoder::reset() {
    if (state_) state_->reset();
}

const StreamParams& Encoder::params() const { return state_ ? state_->params : kNoParams; }
uint32_t Encoder::pendingBytes() const { return state_ ? state_->pending() : 0; }
uint64_t Encoder::bytesIn() const { return state_ ? state_->bytesIn : 0; }
uint64_t Encoder::packetsOut() const { return state_ ? state_->packetsOut : 0; }
uint64_t Encoder::packetBytesOut() const { return state_ ? state_->packetBytesOut : 0; }
size_t Encoder::memoryBytes() const { return state_ ? size_t{state_->block->size()} + state_->params.maxPacket : 0; }

}  // namespace nuvreduc
