// one_shot.cpp - a whole container written or read in memory
#include "nuvreduc/one_shot.hpp"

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

}  // namespace

Status Compress(std::span<const uint8_t> input, const StreamParams& params, std::vector<uint8_t>* out,
                const ReducerProcs* procs) {
    // input must not view *out's own storage, which is emptied here before input is read.
    out->clear();
    Status status;
    auto writer = ContainerWriter::Create(params, AppendTo(out), &status, procs);
    if (!writer) return status;
    if (status = writer->write(input); !status) return status;
    // Needed even for empty input: finish() flushes pending bytes and writes the end record. An
    // error leaves earlier output in *out.
    return writer->finish();
}

Status Decompress(std::span<const uint8_t> container, std::vector<uint8_t>* out, const ReducerProcs* procs) {
    out->clear();
    SpanSource source(container);
    ReadOptions options;
    options.procs = procs;
    // Bytes appended before an error are not taken back here, so check the status before using
    // *out.
    return ReadContainer(source, "<memory>", AppendTo(out), options, nullptr);
}

}  // namespace nuvreduc::container
