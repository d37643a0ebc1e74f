// measurement.h - the figures of one codec on one file at one packet size
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "packet_codec.h"

namespace nuvbench {

struct Measurement {
    std::string file;
    size_t packetBytes = 0;
    std::string codec;
    bool ours = false;
    bool reference = false;
    bool available = true;  // false: the codec is not built into this binary yet
    bool roundTripOk = true;
    size_t inputBytes = 0;
    size_t outputBytes = 0;  // packet bytes, framing not counted
    size_t packets = 0;
    size_t messages = 0;
    std::vector<double> encodeSeconds;  // one per timed run
    std::vector<double> decodeSeconds;
    StateMemory memory;

    bool Usable() const { return available && roundTripOk && !encodeSeconds.empty(); }
    double Ratio() const { return inputBytes ? double(outputBytes) / double(inputBytes) : 0.0; }
    double CompressMBs() const;    // input bytes per second, 10^6, median of the runs
    double DecompressMBs() const;
    // Relative spread of the runs, (max - min) / median.
    double CompressSpread() const;
    double DecompressSpread() const;
};

double Median(std::vector<double> values);

// The sum over files of one codec at one packet size.
struct Aggregate {
    size_t inputBytes = 0;
    size_t outputBytes = 0;
    double encodeSeconds = 0;  // sum of the per-file medians
    double decodeSeconds = 0;
    bool complete = true;

    double Ratio() const { return inputBytes ? double(outputBytes) / double(inputBytes) : 0.0; }
    double CompressMBs() const { return encodeSeconds > 0 ? inputBytes / encodeSeconds / 1e6 : 0.0; }
    double DecompressMBs() const { return decodeSeconds > 0 ? inputBytes / decodeSeconds / 1e6 : 0.0; }
};

}  // namespace nuvbench
