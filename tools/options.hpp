// options.hpp - the nuvreduc command line, parsed
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nuvreduc/stream.hpp"

namespace nuvreduc::tool {

// The tool's own failure, a command line that cannot be carried out, in a
// code that the library leaves to its callers (the host layer takes the
// first of them).
inline constexpr ErrorCode kBadOption =
    static_cast<ErrorCode>(static_cast<uint8_t>(ErrorCode::kFirstCallerCode) + 1);

enum class Mode { kCompress, kDecompress, kTest, kList, kBench, kInspect, kHelp, kVersion };

struct Options {
    Mode mode = Mode::kCompress;
    int32_t format = 0;  // --format: 0 is the default (compress) or every format that takes the level (bench)
    uint32_t level = 0;  // -1 ... -12; 0 is the format's default
    uint32_t windowLog = 0, tableLog = 0, maxPacket = 0;
    bool toStdout = false;
    std::string output;  // -o
    bool removeInput = false;
    bool force = false;
    bool recursive = false;
    int verbosity = 2;  // 0 errors only (-qq), 1 -q, 2 default, 3+ -v
    std::string module;  // --module FILE: a module file to load instead of the core
    std::vector<std::string> inputs;  // "-" is standard input
};

// Parses argv; a command line that cannot be carried out gives kBadOption.
Status ParseOptions(int argc, char** argv, Options* options);

// Options given that the chosen operation or format does not use.
std::vector<std::string> IgnoredOptions(const Options& options);

const char* UsageText();

}  // namespace nuvreduc::tool
