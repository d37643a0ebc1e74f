// decoder.cpp - packets in, bytes out
//
// Every packet is expanded into the ring and its bytes are taken out at
// once with TakePending, so the ring never holds more than one packet's
// bytes.  Parameter resolution made the ring large enough for any packet
// that a matching encoder writes; a packet that expands to more (a damaged
// or foreign one) overruns the ring, which TakePending reports by dropping
// the pending bytes.  Both that and a refused packet stop the decoder: the
// two sides no longer agree on the stream, and nothing after it can be
// trusted.
#include <cstring>

#include "nuvreduc/stream.hpp"
#include "state_block.hpp"

namespace nuvreduc {

std::optional<Decoder> Decoder::Create(const StreamParams& params, Status* status) {
    return Create(params, CoreProcs(), status);
}

std::optional<Decoder> Decoder::Create(const StreamParams& params, const ReducerProcs& procs, Status* status) {
    Status ignored;
    Status& result = status ? *status : ignored;
    StreamParams resolved;
    result = ResolveParams(params, &resolved);
    if (!result) return std::nullopt;
    const uint32_t bytes = procs.QueryDecoderSize(resolved.version, resolved.decoderWindowLog);
    if (bytes == 0) {
        result = Status::Error(ErrorCode::kBadParameters, "the module does not serve these decoder parameters");
        return std::nullopt;
    }
    auto block = StateBlock::Allocate(bytes);
    if (!block) {
        result = Status::Error(ErrorCode::kOutOfMemory,
                               "cannot allocate a decoder state block of " + std::to_string(bytes) + " bytes");
        return std::nullopt;
    }
    result = Status();
    return Decoder(resolved, procs, std::move(block));
}

Decoder::Decoder(const StreamParams& params, const ReducerProcs& procs, std::unique_ptr<StateBlock> block)
    : params_(params), procs_(&procs), block_(std::move(block)) {
    initialise();
}

// As for the Encoder: the window points into the block, so both move to
// the new owner and the old one keeps neither.
Decoder::Decoder(Decoder&& other) noexcept { *this = std::move(other); }

Decoder& Decoder::operator=(Decoder&& other) noexcept {
    if (this == &other) return *this;
    params_ = other.params_;
    procs_ = other.procs_;
    block_ = std::move(other.block_);
    window_ = other.window_;
    packetsIn_ = other.packetsIn_;
    bytesOut_ = other.bytesOut_;
    stoppedBy_ = std::move(other.stoppedBy_);
    other.abandon();
    return *this;
}

Decoder::~Decoder() = default;

void Decoder::abandon() {
    block_.reset();
    window_ = RingWindow{};
    packetsIn_ = bytesOut_ = 0;
    stoppedBy_.clear();
}

Status Decoder::refusal() const {
    if (!block_) return Status::Error(ErrorCode::kMovedFrom, "the decoder was moved from");
    if (!stoppedBy_.empty()) return Status::Error(ErrorCode::kStopped, "decoder stopped earlier: " + stoppedBy_);
    return Status();
}

void Decoder::initialise() {
    window_ = RingWindow{};
    procs_->InitDecoder(params_.version, &window_, params_.decoderWindowLog, block_->data(), 0);
    packetsIn_ = bytesOut_ = 0;
    stoppedBy_.clear();
}

size_t Decoder::memoryBytes() const { return block_ ? block_->size() : 0; }

void Decoder::reset() {
    if (!block_) return;
    block_->Zero();
    initialise();
}

Status Decoder::fail(Status status) {
    stoppedBy_ = status.message();
    return status;
}

Status Decoder::expand(std::span<const uint8_t> packet, const ByteSink& sink) {
    if (Status refused = refusal(); !refused) return refused;
    const uint64_t number = packetsIn_ + 1;
    if (packet.size() > UINT32_MAX)
        return fail(Status::Error(ErrorCode::kPacketRefused, "packet " + std::to_string(number) + " is too long"));
    const uint8_t* end = procs_->Expand(params_.version, packet.data(), static_cast<uint32_t>(packet.size()), &window_);
    if (end == nullptr)
        return fail(Status::Error(ErrorCode::kPacketRefused, "packet " + std::to_string(number) + " (" +
                                                                 std::to_string(packet.size()) +
                                                                 " bytes) was refused by the decoder"));
    lastRead_ = static_cast<uint32_t>(end - packet.data());
    const uint32_t pending = window_.writePos - window_.readPos;
    uint8_t* start[2] = {};
    uint32_t length[2] = {};
    const uint32_t spans = procs_->TakePending(&window_, start, length);
    if (spans == 0 && pending != 0)
        return fail(Status::Error(ErrorCode::kOverrun, "packet " + std::to_string(number) + " expands to " +
                                                           std::to_string(pending) + " bytes, more than the " +
                                                           std::to_string(window_.size) + "-byte ring holds"));
    ++packetsIn_;
    for (uint32_t i = 0; i < spans && i < 2; ++i) {
        bytesOut_ += length[i];
        if (!sink(std::span<const uint8_t>(start[i], length[i])))
            return fail(Status::Error(ErrorCode::kSinkFailed, "the byte sink stopped the stream"));
    }
    return Status();
}

Status Decoder::expand(std::span<const uint8_t> packet, std::vector<uint8_t>* out) {
    return expand(packet, [out](std::span<const uint8_t> bytes) {
        out->insert(out->end(), bytes.begin(), bytes.end());
        return true;
    });
}

Status Decoder::expand(std::span<const uint8_t> packet, std::string* out) {
    return expand(packet, [out](std::span<const uint8_t> bytes) {
        out->append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    });
}

}  // namespace nuvreduc
