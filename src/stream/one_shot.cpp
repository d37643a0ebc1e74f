// one_shot.cpp - a whole container written or read in memory
//
// Decompression never holds more than the caller allows: the sink refuses
// the first piece that would pass the limit, which stops the reader at that
// packet.  How much room the content needs is then read from the end
// records, which a walk without decoding reaches at little cost.
#include "nuvreduc/one_shot.hpp"

#include <algorithm>
#include <cstring>

namespace nuvreduc::container {

namespace {

// The sink keeps only the pointer, so the vector must outlive it; it returns true each time and so
// never stops the stream.
ByteSink AppendTo(std::vector<uint8_t>* out) {
    return [out](std::span<const uint8_t> bytes) {
        out->insert(out->end(), bytes.begin(), bytes.end());
        return true;
    };
}

// Reads with `sink`; when it refused a piece because the content passed
// `limit`, the reader's kSinkFailed becomes kContentTooLong.
Status ReadWithin(std::span<const uint8_t> container, const ByteSink& sink, const bool& passed, uint64_t limit,
                  const ReducerProcs* procs) {
    SpanSource source(container);
    ReadOptions options;
    options.procs = procs;
    const Status status = ReadContainer(source, "", sink, options, nullptr);
    if (!passed || status.code() != ErrorCode::kSinkFailed) return status;
    return Status::Error(ErrorCode::kContentTooLong,
                         "the content is longer than the " + std::to_string(limit) + " bytes allowed");
}

// The content length that the end records declare, without decoding.
Status DeclaredLength(std::span<const uint8_t> container, uint64_t* length) {
    SpanSource source(container);
    ReadOptions options;
    options.decode = false;
    ContainerSummary summary;
    const Status status = ReadContainer(source, "", {}, options, &summary);
    *length = summary.contentBytes;
    return status;
}

}  // namespace

Status Compress(std::span<const uint8_t> input, const StreamParams& params, std::vector<uint8_t>* out,
                const ReducerProcs* procs) {
    out->clear();
    Status status;
    auto writer = ContainerWriter::Create(params, AppendTo(out), &status, procs, input.size());
    if (!writer) return status;
    if (status = writer->write(input); !status) return status;
    return writer->finish();
}

Status Decompress(std::span<const uint8_t> container, std::vector<uint8_t>* out, const ReducerProcs* procs) {
    out->clear();
    SpanSource source(container);
    ReadOptions options;
    options.procs = procs;
    return ReadContainer(source, "", AppendTo(out), options, nullptr);
}

Status Decompress(std::span<const uint8_t> container, uint64_t maxLength, std::vector<uint8_t>* out,
                  const ReducerProcs* procs) {
    out->clear();
    bool passed = false;
    const ByteSink sink = [&](std::span<const uint8_t> bytes) {
        if (bytes.size() > maxLength - out->size()) return !(passed = true);
        out->insert(out->end(), bytes.begin(), bytes.end());
        return true;
    };
    return ReadWithin(container, sink, passed, maxLength, procs);
}

Status DecompressInto(std::span<const uint8_t> container, std::span<uint8_t> out, uint64_t* length,
                      const ReducerProcs* procs) {
    uint64_t produced = 0;
    bool passed = false;
    const ByteSink sink = [&](std::span<const uint8_t> bytes) {
        const size_t room = out.size() - static_cast<size_t>(produced);
        const size_t n = std::min(bytes.size(), room);
        if (n != 0) std::memcpy(out.data() + produced, bytes.data(), n);
        produced += n;
        return !(passed = bytes.size() > room);
    };
    const Status status = ReadWithin(container, sink, passed, out.size(), procs);
    *length = produced;
    if (status.code() != ErrorCode::kContentTooLong) return status;
    uint64_t declared = 0;
    if (Status walk = DeclaredLength(container, &declared); !walk) return walk;
    if (declared <= out.size())
        return Status::Error(ErrorCode::kLengthMismatch,
                             "length mismatch: the content passes " + std::to_string(out.size()) +
                                 " bytes, the end records say " + std::to_string(declared));
    *length = declared;
    return Status::Error(ErrorCode::kContentTooLong, "the content needs " + std::to_string(declared) +
                                                         " bytes (its end records say); room for " +
                                                         std::to_string(out.size()) + " given");
}

}  // namespace nuvreduc::container
