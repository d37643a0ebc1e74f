// comparison.h - the measuring loop: every codec on every file and packet size
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "measurement.h"

namespace nuvbench {

struct InputFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct ComparisonOptions {
    std::vector<size_t> packetSizes;
    int runs = 5;                      // timed runs after the checked warm-up
    std::vector<std::string> codecs;   // empty: all
};

// Per file and packet size: one warm-up pass of every codec with the round
// trip checked byte for byte, then `runs` timed passes in which the codecs
// take turns (the order rotates from run to run), so that drift of the machine
// falls on all of them alike.  Progress lines go to `progress`.
std::vector<Measurement> RunComparison(const std::vector<InputFile>& files, const ComparisonOptions& options,
                                       std::ostream& progress);

// Encodes and decodes `file` in messages of `packetBytes` with one codec,
// with the callgrind collection switched on around the one phase named
// ("encode" or "decode") only.  Returns false if the round trip fails.
bool RunCallgrindPhase(const InputFile& file, size_t packetBytes, const std::string& codec,
                       const std::string& phase, std::ostream& report);

}  // namespace nuvbench
