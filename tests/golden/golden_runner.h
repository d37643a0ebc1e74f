// golden_runner.h - the pinned streams of the exact encoders: their inputs,
// their parameters, one stream run through a table of operations, and its
// digest compared with the committed one
//
// Plain C++ without GoogleTest, so that the check program of the module
// file links it on every target (tests/win32), and the digest is computed
// here, byte by byte, so that every platform computes the same value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "golden_stream.h"
#include "nuvreduc.h"

namespace nuvreduc::golden {

using Bytes = std::vector<uint8_t>;

struct Input {
    const char* name;
    Bytes bytes;
};

// The bundled sample (a prefix of it) and the generated inputs.  The
// sample is read from `samplePath`; an empty result and `error` set when it
// cannot be read.
std::vector<Input> Inputs(const std::string& samplePath, std::string* error);

// kStreams, as a vector.
const std::vector<Stream>& Streams();

// "v1 t12 w14 d14 max2000 cap2000 fill at0 sample": the key of a case in
// the committed table.
std::string CaseName(const Stream& stream, const char* input);

// What a stream leaves: a chained 64-bit digest over every call (packet
// length and bytes, the encoder window after Compress, the decoder window
// after Expand and after TakePending, and for version 2 the results of
// Compress and Expand), its upper 32 bits after 1, 2, 4, 8, ... packets, so
// that a mismatch can be placed, and whether the input came back.
struct Digest {
    uint64_t hash = 0;
    uint32_t packets = 0;
    uint64_t packetBytes = 0;
    std::vector<uint32_t> checkpoints;
    std::string error;  // empty when the stream kept every rule and restored its input
};

// With `trace`, one line per packet goes there as well: its index, length,
// the encoder's readPos, writePos and limitPos after Compress and a hash of
// the packet's bytes, for diffing two builds once a mismatch is placed.
Digest RunCase(const ReducerProcs& procs, const Stream& stream, const Bytes& input, std::string* trace = nullptr);

// Empty when `digest` matches the committed line named `name`; otherwise
// what differs, with the first packet that differs or the range it lies in.
std::string Compare(const std::string& name, const Digest& digest);

// The committed line for `digest`, in the form of golden_digests.inc.
std::string TableLine(const std::string& name, const Digest& digest);

size_t CommittedCount();

}  // namespace nuvreduc::golden
