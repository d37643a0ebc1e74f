// container_writer.cpp - packets framed into a .nuvr stream
//
// The header goes out with the first output, so a writer that is created
// and then dropped writes nothing.  Each packet is written as its 16-bit
// length and its bytes as soon as the encoder makes it; finish() flushes
// the encoder and writes the end record with the content's length and
// XXH64.
#include "common/byte_access.h"
#include "container_internal.hpp"

namespace nuvreduc::container {

// Held through a unique_ptr, so its address stays put when the ContainerWriter moves, and the
// packet callbacks can capture `this`.
struct ContainerWriter::State {
    explicit State(Encoder made, ByteSink sink) : encoder(std::move(made)), output(std::move(sink)) {}

    bool emit(std::span<const uint8_t> bytes);
    bool emitHeaderOnce();
    bool emitPacket(std::span<const uint8_t> packet);
    Status failed(const Status& encoderStatus) const;
    Status write(std::span<const uint8_t> input);
    Status finish();

    Encoder encoder;
    ByteSink output;
    // Counts what the sink accepted, framing included: header, record lengths, packets and end
    // record.
    uint64_t bytesOut = 0;
    bool headerWritten = false;
    bool outputFailed = false;
    ContentHash hash;
};

// All output passes through here. The first refusal by the sink is remembered, and later calls
// fail without reaching the sink, so nothing can follow a gap in the stream.
bool ContainerWriter::State::emit(std::span<const uint8_t> bytes) {
    if (outputFailed) return false;
    if (!output(bytes)) {
        outputFailed = true;
        return false;
    }
    bytesOut += bytes.size();
    return true;
}

bool ContainerWriter::State::emitHeaderOnce() {
    if (headerWritten) return true;
    uint8_t header[kHeaderBytes];
    EncodeHeader(encoder.params(), header);
    // Set before the emit, so a header the sink refused is not sent again; outputFailed then stops
    // whatever comes next.
    headerWritten = true;
    return emit(header);
}

// The length goes first, low byte first: a 300-byte packet is preceded by 2C 01. It has to fit 16
// bits, and 0 is taken, since a reader treats a zero length as the end record.
bool ContainerWriter::State::emitPacket(std::span<const uint8_t> packet) {
    uint8_t length[kRecordLengthBytes];
    StoreLE16(length, static_cast<uint32_t>(packet.size()));
    return emit(length) && emit(packet);
}

// A refusing sink also makes the encoder call fail, so outputFailed is tested first to report the
// real cause.
Status ContainerWriter::State::failed(const Status& encoderStatus) const {
    if (outputFailed) return Status::Error(ErrorCode::kSinkFailed, "cannot write the output");
    return encoderStatus;
}

Status ContainerWriter::State::write(std::span<const uint8_t> input) {
    if (!emitHeaderOnce()) return failed(Status());
    // The checksum covers the content, not the packets, so it is taken before encoding.
    hash.update(input);
    const Status status = encoder.write(input, [this](std::span<const uint8_t> packet) { return emitPacket(packet); });
    return status ? status : failed(status);
}

Status ContainerWriter::State::finish() {
    // The empty write puts the header out even when no input ever came.
    if (Status status = write({}); !status) return status;
    const Status status = encoder.flush([this](std::span<const uint8_t> packet) { return emitPacket(packet); });
    if (!status) return failed(status);
    // The first two bytes stay zero as the end mark; the content length follows at offset 2 and
    // the hash at 10.
    uint8_t end[kEndRecordBytes] = {};
    StoreLE64(end + kRecordLengthBytes, encoder.bytesIn());
    StoreLE64(end + kRecordLengthBytes + 8, hash.digest());
    if (!emit(end)) return failed(Status());
    return Status();
}

std::optional<ContainerWriter> ContainerWriter::Create(const StreamParams& params, ByteSink output, Status* status,
                                                       const ReducerProcs* procs, std::optional<uint64_t> inputSize) {
    Status ignored;
    Status& result = status ? *status : ignored;
    StreamParams resolved;
    // inputSize matters only here, while defaults are resolved; the encoder gets explicit values.
    if (result = ResolveParams(params, &resolved, inputSize); !result) return std::nullopt;
    auto encoder = Encoder::Create(resolved, procs ? *procs : CoreProcs(), &result);
    if (!encoder) return std::nullopt;
    return ContainerWriter(std::make_unique<State>(std::move(*encoder), std::move(output)));
}

ContainerWriter::ContainerWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here because destroying the unique_ptr needs State complete. A moved-from writer holds
// no state and may only be assigned to or destroyed.
ContainerWriter::ContainerWriter(ContainerWriter&&) noexcept = default;
ContainerWriter& ContainerWriter::operator=(ContainerWriter&&) noexcept = default;
ContainerWriter::~ContainerWriter() = default;

Status ContainerWriter::write(std::span<const uint8_t> input) { return state_->write(input); }
Status ContainerWriter::finish() { return state_->finish(); }
const StreamParams& ContainerWriter::params() const { return state_->encoder.params(); }
uint64_t ContainerWriter::bytesIn() const { return state_->encoder.bytesIn(); }
uint64_t ContainerWriter::bytesOut() const { return state_->bytesOut; }
uint64_t ContainerWriter::packets() const { return state_->encoder.packetsOut(); }

}  // namespace nuvreduc::container
