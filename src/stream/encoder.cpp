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
    auto block = StateBlock::Allocate(bytes);
    std::unique_ptr<uint8_t[]> packet(new (std::nothrow) uint8_t[resolved.maxPacket]());
    if (!block || !packet) {
        result = Status::Error(ErrorCode::kOutOfMemory,
                               "cannot allocate an encoder state block of " + std::to_string(bytes) + " bytes");
        return std::nullopt;
    }
    result = Status();
    return Encoder(resolved, encoderProcs, std::move(block), std::move(packet));
}

Encoder::Encoder(const StreamParams& params, const ReducerProcs& procs, std::unique_ptr<StateBlock> block,
                 std::unique_ptr<uint8_t[]> packet)
    : params_(params), procs_(&procs), block_(std::move(block)), packet_(std::move(packet)) {
    initialise();
}

// A move hands the state block, the packet buffer and the window that
// points into the block to the new owner, and leaves the old one owning
// nothing, with an empty window, so that it can never reach the ring it
// gave away.
Encoder::Encoder(Encoder&& other) noexcept { *this = std::move(other); }

Encoder& Encoder::operator=(Encoder&& other) noexcept {
    if (this == &other) return *this;
    params_ = other.params_;
    procs_ = other.procs_;
    block_ = std::move(other.block_);
    packet_ = std::move(other.packet_);
    window_ = other.window_;
    pendingLimit_ = other.pendingLimit_;
    bytesIn_ = other.bytesIn_;
    packetsOut_ = other.packetsOut_;
    packetBytesOut_ = other.packetBytesOut_;
    stoppedBy_ = std::move(other.stoppedBy_);
    other.abandon();
    return *this;
}

Encoder::~Encoder() = default;

void Encoder::abandon() {
    block_.reset();
    packet_.reset();
    window_ = RingWindow{};
    pendingLimit_ = 0;
    bytesIn_ = packetsOut_ = packetBytesOut_ = 0;
    stoppedBy_.clear();
}

Status Encoder::refusal() const {
    if (!block_) return Status::Error(ErrorCode::kMovedFrom, "the encoder was moved from");
    if (!stoppedBy_.empty()) return Status::Error(ErrorCode::kStopped, "encoder stopped earlier: " + stoppedBy_);
    return Status();
}

void Encoder::initialise() {
    window_ = RingWindow{};
    procs_->InitEncoder(params_.version, &window_, EncoderArgumentA(params_), params_.windowLog, block_->data(), params_.maxPacket);
    pendingLimit_ = window_.limitPos - window_.readPos;
    if (params_.version == REDUCER_V2) pendingLimit_ = std::min(pendingLimit_, kV2MaxPending);
    pendingLimit_ = std::min(pendingLimit_, window_.size);
    bytesIn_ = packetsOut_ = packetBytesOut_ = 0;
    stoppedBy_.clear();
}

void Encoder::reset() {
    if (!block_) return;
    block_->Zero();
    std::memset(packet_.get(), 0, params_.maxPacket);
    initialise();
}

uint32_t Encoder::pendingBytes() const { return window_.writePos - window_.readPos; }

size_t Encoder::memoryBytes() const { return block_ ? size_t{block_->size()} + params_.maxPacket : 0; }

uint32_t Encoder::room() const { return pendingLimit_ - pendingBytes(); }

void Encoder::appendToRing(std::span<const uint8_t> bytes) {
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    ring::CopyIntoRing(window_.base, window_.size, window_.writePos, bytes.data(), n);
    window_.writePos += n;
}

Status Encoder::fail(Status status) {
    stoppedBy_ = status.message();
    return status;
}

Status Encoder::emitPacket(const ByteSink& sink) {
    PacketBuffer packet{};
    packet.data = packet_.get();
    packet.capacity = static_cast<uint16_t>(params_.maxPacket);
    const uint32_t pending = pendingBytes();
    const uint32_t before = window_.readPos;
    procs_->Compress(params_.version, &window_, &packet);
    const uint32_t consumed = window_.readPos - before;
    if (consumed == 0 || consumed > pending)
        return fail(Status::Error(ErrorCode::kNoProgress,
                                  "Compress consumed " + std::to_string(consumed) + " of " +
                                      std::to_string(pending) + " pending bytes"));
    if (packet.length == 0 || packet.length > params_.maxPacket)
        return fail(Status::Error(ErrorCode::kBadPacket, "Compress reported a packet of " +
                                                             std::to_string(packet.length) + " bytes in a buffer of " +
                                                             std::to_string(params_.maxPacket)));
    ++packetsOut_;
    packetBytesOut_ += packet.length;
    const bool taken = sink(std::span<const uint8_t>(packet_.get(), packet.length));
    std::memset(packet_.get(), 0, packet.length);
    if (!taken) return fail(Status::Error(ErrorCode::kSinkFailed, "the packet sink stopped the stream"));
    return Status();
}

Status Encoder::write(std::span<const uint8_t> input, const ByteSink& sink) {
    if (Status refused = refusal(); !refused) return refused;
    while (!input.empty()) {
        const uint32_t space = room();
        if (space == 0) {
            if (Status status = emitPacket(sink); !status) return status;
            continue;
        }
        const size_t n = std::min<size_t>(space, input.size());
        appendToRing(input.first(n));
        input = input.subspan(n);
        bytesIn_ += n;
    }
    return Status();
}

Status Encoder::flush(const ByteSink& sink) {
    if (Status refused = refusal(); !refused) return refused;
    while (pendingBytes() != 0)
        if (Status status = emitPacket(sink); !status) return status;
    return Status();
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

}  // namespace nuvreduc
