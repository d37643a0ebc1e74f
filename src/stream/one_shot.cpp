// one_shot.cpp - a whole container written or read in memory
#include "nuvreduc/one_shot.hpp"

namespace nuvreduc::container {

bool Compress(std::span<const uint8_t> input, const StreamParams& params, std::vector<uint8_t>* out,
              ContainerError* error, const ReducerProcs* procs) {
    out->clear();
    auto writer = ContainerWriter::Create(
        params,
        [out](std::span<const uint8_t> bytes) {
            out->insert(out->end(), bytes.begin(), bytes.end());
            return true;
        },
        error, procs);
    return writer && writer->write(input, error) && writer->finish(error);
}

bool Decompress(std::span<const uint8_t> container, std::vector<uint8_t>* out, ContainerError* error,
                const ReducerProcs* procs) {
    out->clear();
    SpanSource source(container);
    ReadOptions options;
    options.procs = procs;
    return ReadContainer(
        source, "<memory>",
        [out](std::span<const uint8_t> bytes) {
            out->insert(out->end(), bytes.begin(), bytes.end());
            return true;
        },
        options, nullptr, error);
}

}  // namespace nuvreduc::container
