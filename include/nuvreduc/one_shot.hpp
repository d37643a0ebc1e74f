// one_shot.hpp - a whole .nuvr container in memory, in one call each way,
// and the most room a container can need
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nuvreduc/container.hpp"

namespace nuvreduc::container {

// The most bytes that the container of `length` input bytes written with
// `params` can take (header, records, packets and end record), whatever
// the input; 0 when the parameters are out of range.
uint64_t CompressBound(const StreamParams& params, uint64_t length);

// Writes the container of `input` to *out (replacing what it held).
Status Compress(std::span<const uint8_t> input, const StreamParams& params, std::vector<uint8_t>* out,
                const ReducerProcs* procs = nullptr);

// Reads and checks a whole container (or several that follow one another),
// writing the content to *out (replacing what it held); on failure *out
// keeps what was decoded.
Status Decompress(std::span<const uint8_t> container, std::vector<uint8_t>* out,
                  const ReducerProcs* procs = nullptr);

}  // namespace nuvreduc::container
