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
//
// A version 1 packet is also checked against its own fields, which its
// Expand never does: a packet whose tokens need bits beyond its end was
// cut short, and one with bytes after the byte that holds its last token's
// last bit was framed wrongly by the link; no encoder writes either.  Over
// the linked core the decoder itself says whether its bits ran out
// (v1::ExpandTellingCut) and where the tokens ended; over another table
// (a loaded module file, whose Expand result for version 1 means nothing)
// the tokens are walked before Expand (reducer1/packet_walk.h), as the
// container reader walks them.
//
// Why a version 2 packet was refused is worked out only once it was, from
// its fixed fields: the decoder's own refusal says nothing in words.
#include <cstring>

#include "nuvreduc/stream.hpp"
#include "reducer1/format.h"
#include "reducer1/packet_walk.h"
#include "reducer1/reducer1.h"
#include "reducer2/format.h"
#include "state_block.hpp"

namespace nuvreduc {

namespace {

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

uint32_t Load16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

// Why version 2's Expand refused `packet`, from what its fields show.
std::string V2RefusalReason(std::span<const uint8_t> packet, bool first, uint32_t ringSize) {
    const size_t countAt = first ? v2::kHistoryLimitBytes : 0;
    if (packet.size() < countAt + v2::kCountBytes)
        return std::string("it is shorter than the ") + (first ? "historyLimit and codedCount" : "codedCount") +
               " fields" + (first ? " of a stream's first packet" : "");
    const uint32_t codedCount = Load16(packet.data() + countAt);
    if (codedCount >= ringSize)
        return "its codedCount " + std::to_string(codedCount) + " is not below the ring's " + Bytes(ringSize);
    return "its bitstream does not decode into its codedCount of " + Bytes(codedCount) +
           " (it ends early, or a match runs past the coded bytes or the history), or no rawCount follows it";
}

}  // namespace

// Everything of one decoder's stream; the window points into the block.
struct Decoder::State {
    StreamParams params;
    const ReducerProcs* procs = nullptr;
    bool linkedCore = false;  // procs is the core's own table
    std::unique_ptr<StateBlock> block;
    RingWindow window{};
    uint64_t packetsIn = 0;
    uint64_t bytesOut = 0;
    uint32_t lastRead = 0;
    std::string stoppedBy;

    void initialise() {
        window = RingWindow{};
        procs->InitDecoder(params.version, &window, params.decoderWindowLog, block->data(), 0);
        packetsIn = bytesOut = 0;
        lastRead = 0;
        stoppedBy.clear();
    }
    Status fail(Status status) {
        stoppedBy = status.message();
        return status;
    }
    Status refuse(const std::string& why, size_t length) {
        return fail(Status::Error(ErrorCode::kPacketRefused, "packet " + std::to_string(packetsIn + 1) + " (" +
                                                                 Bytes(length) + ") refused: " + why));
    }
    Status expandV1(std::span<const uint8_t> packet);
    Status expandV2(std::span<const uint8_t> packet);
    Status expand(std::span<const uint8_t> packet, const ByteSink& sink);
};

Status Decoder::State::expandV1(std::span<const uint8_t> packet) {
    const uint32_t length = static_cast<uint32_t>(packet.size());
    if (length < v1::kPacketHeaderBytes) return refuse("shorter than the 2-byte header", length);
    const bool stored = (Load16(packet.data()) & v1::kStoredFlag) != 0;
    uint64_t used = 0;
    bool bitsMissing = false;
    if (linkedCore) {
        const uint8_t* end = v1::ExpandTellingCut(packet.data(), length, &window, &bitsMissing);
        if (end == nullptr) {  // only a stored packet is refused, with the window unchanged
            const uint32_t n = v1::kStoredHeaderBase - Load16(packet.data());
            return refuse(n > window.size ? "its stored length " + Bytes(n) + " is larger than the ring"
                                          : "it is shorter than its stored length of " + Bytes(n),
                          length);
        }
        used = static_cast<uint64_t>(end - packet.data());
    } else {
        v1::PacketFacts facts;
        v1::WalkPacket(packet.data(), length, &facts);
        bitsMissing = facts.bitsMissing || (stored && facts.bytesUsed > length);
        used = facts.bytesUsed;
        if (stored && facts.storedLength > window.size)
            return refuse("its stored length " + Bytes(facts.storedLength) + " is larger than the ring", length);
    }
    if (bitsMissing)
        return refuse(stored ? "it is shorter than its stored length"
                             : "its tokens need bits beyond its end (the packet was cut short)",
                      length);
    if (used < length)
        return refuse("it holds " + Bytes(length - used) + " after its " + (stored ? "stored bytes" : "last token") +
                          " (the link's framing is off)",
                      length);
    if (!linkedCore && procs->Expand(params.version, packet.data(), length, &window) == nullptr)
        return refuse("the decoder refused it", length);
    lastRead = static_cast<uint32_t>(used);
    return Status();
}

Status Decoder::State::expandV2(std::span<const uint8_t> packet) {
    const uint32_t length = static_cast<uint32_t>(packet.size());
    const uint8_t* end = procs->Expand(params.version, packet.data(), length, &window);
    if (end == nullptr) return refuse(V2RefusalReason(packet, packetsIn == 0, window.size), length);
    lastRead = static_cast<uint32_t>(end - packet.data());
    return Status();
}

Status Decoder::State::expand(std::span<const uint8_t> packet, const ByteSink& sink) {
    const uint64_t number = packetsIn + 1;
    if (packet.empty()) return refuse("it is empty, and no packet of either format is", 0);
    if (packet.size() > UINT32_MAX)
        return fail(Status::Error(ErrorCode::kPacketRefused, "packet " + std::to_string(number) + " is too long"));
    if (Status status = params.version == REDUCER_V1 ? expandV1(packet) : expandV2(packet); !status) return status;
    const uint32_t pending = window.writePos - window.readPos;
    uint8_t* start[2] = {};
    uint32_t length[2] = {};
    const uint32_t spans = procs->TakePending(&window, start, length);
    if (spans == 0 && pending != 0)
        return fail(Status::Error(ErrorCode::kOverrun, "packet " + std::to_string(number) + " expands to " +
                                                           std::to_string(pending) + " bytes, more than the " +
                                                           std::to_string(window.size) + "-byte ring holds"));
    ++packetsIn;
    for (uint32_t i = 0; i < spans && i < 2; ++i) {
        bytesOut += length[i];
        if (!sink(std::span<const uint8_t>(start[i], length[i])))
            return fail(Status::Error(ErrorCode::kSinkFailed, "the byte sink stopped the stream"));
    }
    return Status();
}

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
    auto state = std::unique_ptr<State>(new (std::nothrow) State);
    if (state) state->block = StateBlock::Allocate(bytes);
    if (!state || !state->block) {
        result = Status::Error(ErrorCode::kOutOfMemory,
                               "cannot allocate a decoder state block of " + std::to_string(bytes) + " bytes");
        return std::nullopt;
    }
    state->params = resolved;
    state->procs = &procs;
    state->linkedCore = procs.Expand == CoreProcs().Expand;
    state->initialise();
    result = Status();
    return Decoder(std::move(state));
}

Decoder::Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

Status Decoder::expand(std::span<const uint8_t> packet, const ByteSink& sink) {
    if (!state_) return Status::Error(ErrorCode::kMovedFrom, "the decoder was moved from");
    if (!state_->stoppedBy.empty())
        return Status::Error(ErrorCode::kStopped, "decoder stopped earlier: " + state_->stoppedBy);
    return state_->expand(packet, sink);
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

void Decoder::reset() {
    if (!state_) return;
    state_->block->Zero();
    state_->initialise();
}

namespace {
const StreamParams kNoParams{};
}  // namespace

bool Decoder::stopped() const { return !state_ || !state_->stoppedBy.empty(); }
const StreamParams& Decoder::params() const { return state_ ? state_->params : kNoParams; }
uint64_t Decoder::packetsIn() const { return state_ ? state_->packetsIn : 0; }
uint64_t Decoder::bytesOut() const { return state_ ? state_->bytesOut : 0; }
uint32_t Decoder::lastPacketRead() const { return state_ ? state_->lastRead : 0; }
size_t Decoder::memoryBytes() const { return state_ ? state_->block->size() : 0; }

}  // namespace nuvreduc
