// container_writer.cpp - packets framed into a .nuvr stream
//
// The header goes out with the first output, so a writer that is created
// and then dropped writes nothing.  Each packet is written as its 16-bit
// length and its bytes as soon as the encoder makes it; finish() flushes
// the encoder and writes the end record with the content's length and
// XXH64.
#include "common/byte_access.h"
#include "nuvreduc/container.hpp"

namespace nuvreduc::container {

std::optional<ContainerWriter> ContainerWriter::Create(const StreamParams& params, ByteSink output, Status* status,
                                                       const ReducerProcs* procs) {
    Status ignored;
    auto encoder = Encoder::Create(params, procs ? *procs : CoreProcs(), status ? status : &ignored);
    if (!encoder) return std::nullopt;
    return ContainerWriter(std::move(*encoder), std::move(output));
}

ContainerWriter::ContainerWriter(Encoder encoder, ByteSink output)
    : encoder_(std::move(encoder)), output_(std::move(output)) {}

bool ContainerWriter::emit(std::span<const uint8_t> bytes) {
    if (outputFailed_) return false;
    if (!output_(bytes)) {
        outputFailed_ = true;
        return false;
    }
    bytesOut_ += bytes.size();
    return true;
}

bool ContainerWriter::emitHeaderOnce() {
    if (headerWritten_) return true;
    uint8_t header[kHeaderBytes];
    EncodeHeader(encoder_.params(), header);
    headerWritten_ = true;
    return emit(header);
}

bool ContainerWriter::emitPacket(std::span<const uint8_t> packet) {
    uint8_t length[kRecordLengthBytes];
    StoreLE16(length, static_cast<uint32_t>(packet.size()));
    return emit(length) && emit(packet);
}

Status ContainerWriter::failed(const Status& encoderStatus) const {
    if (outputFailed_) return Status::Error(ErrorCode::kSinkFailed, "cannot write the output");
    return encoderStatus;
}

Status ContainerWriter::write(std::span<const uint8_t> input) {
    if (!emitHeaderOnce()) return failed(Status());
    hash_.update(input);
    const Status status = encoder_.write(input, [this](std::span<const uint8_t> packet) { return emitPacket(packet); });
    return status ? status : failed(status);
}

Status ContainerWriter::finish() {
    if (Status status = write({}); !status) return status;
    const Status status = encoder_.flush([this](std::span<const uint8_t> packet) { return emitPacket(packet); });
    if (!status) return failed(status);
    uint8_t end[kEndRecordBytes] = {};
    StoreLE64(end + kRecordLengthBytes, encoder_.bytesIn());
    StoreLE64(end + kRecordLengthBytes + 8, hash_.digest());
    if (!emit(end)) return failed(Status());
    return Status();
}

}  // namespace nuvreduc::container
