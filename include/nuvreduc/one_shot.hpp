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
// the input; 0 when the parameters are out of range or the bound does not
// fit 64 bits.
uint64_t CompressBound(const StreamParams& params, uint64_t length);

// Writes the container of `input` to *out (replacing what it held).
Status Compress(std::span<const uint8_t> input, const StreamParams& params, std::vector<uint8_t>* out,
                const ReducerProcs* procs = nullptr);

// Reads and checks a whole container (or several that follow one another),
// writing the content to *out (replacing what it held); on failure *out
// keeps what was decoded.  With `maxLength`, content longer than that stops
// the decoding as soon as it passes the limit, with kContentTooLong, so
// memory stays within the decoder's state and the limit.
Status Decompress(std::span<const uint8_t> container, std::vector<uint8_t>* out,
                  const ReducerProcs* procs = nullptr);
Status Decompress(std::span<const uint8_t> container, uint64_t maxLength, std::vector<uint8_t>* out,
                  const ReducerProcs* procs = nullptr);

// The same into the caller's buffer: *length gets the content's length.
// Content that passes out.size() stops the decoding with kContentTooLong;
// *length then gets the length that the end records declare, found by a
// second walk over the records that decodes nothing.  When they declare
// no more than out.size() although the content passed it, the container
// is damaged (kLengthMismatch).  On failure `out` holds what was decoded,
// up to its size.
Status DecompressInto(std::span<const uint8_t> container, std::span<uint8_t> out, uint64_t* length,
                      const ReducerProcs* procs = nullptr);

}  // namespace nuvreduc::container
