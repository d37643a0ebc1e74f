// container_writer.cpp - packets framed into a .nuvr stream
//
// The header goes out with the first output, so a writer that is created
// and then dropped writes nothing.  Each packet is written as its 16-bit
// length and its bytes as soon as the encoder makes it; finish() flushes
// the encoder and writes the end record with the content's length and
// XXH64.
#include "nuvreduc/container.hpp"

namespace nuvreduc::container {

namespace {

void Store16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Store64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::optional<ContainerWriter> ContainerWriter::Create(const StreamParams& params, ByteSink output,
                                                       ContainerError* error, const ReducerProcs* procs) {
    Status status;
    auto encoder = Encoder::Create(params, procs ? *procs : CoreProcs(), &status);
    if (!encoder) {
        if (error) {
            error->code = status.code() == ErrorCode::kBadParameters ? ContainerErrorCode::kBadParameters
                                                                     : ContainerErrorCode::kEncoderFailed;
            error->offset = 0;
            error->message = status.message();
        }
        return std::nullopt;
    }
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

bool ContainerWriter::fail(ContainerErrorCode code, std::string message, ContainerError* error) {
    if (error) {
        error->code = code;
        error->offset = bytesOut_;
        error->message = std::move(message);
    }
    return false;
}

bool ContainerWriter::write(std::span<const uint8_t> input, ContainerError* error) {
    if (!emitHeaderOnce()) return fail(ContainerErrorCode::kSinkFailed, "cannot write the output", error);
    hash_.update(input);
    const Status status = encoder_.write(input, [this](std::span<const uint8_t> packet) {
        uint8_t length[kRecordLengthBytes];
        Store16(length, static_cast<uint32_t>(packet.size()));
        return emit(length) && emit(packet);
    });
    if (status) return true;
    if (outputFailed_) return fail(ContainerErrorCode::kSinkFailed, "cannot write the output", error);
    return fail(ContainerErrorCode::kEncoderFailed, status.message(), error);
}

bool ContainerWriter::finish(ContainerError* error) {
    if (!write({}, error)) return false;
    const Status status = encoder_.flush([this](std::span<const uint8_t> packet) {
        uint8_t length[kRecordLengthBytes];
        Store16(length, static_cast<uint32_t>(packet.size()));
        return emit(length) && emit(packet);
    });
    if (!status) {
        if (outputFailed_) return fail(ContainerErrorCode::kSinkFailed, "cannot write the output", error);
        return fail(ContainerErrorCode::kEncoderFailed, status.message(), error);
    }
    uint8_t end[kEndRecordBytes] = {};
    Store64(end + kRecordLengthBytes, encoder_.bytesIn());
    Store64(end + kRecordLengthBytes + 8, hash_.digest());
    if (!emit(end)) return fail(ContainerErrorCode::kSinkFailed, "cannot write the output", error);
    return true;
}

}  // namespace nuvreduc::container
