// options.hpp - the nuvreduc command line, parsed
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nuvreduc::tool {

enum class Mode { kCompress, kDecompress, kTest, kList, kBench, kInspect, kHelp, kVersion };

struct Options {
    Mode mode = Mode::kCompress;
    int32_t version = 0;  // 0: the default (compress) or both (bench)
    uint32_t windowLog = 0, tableLog = 0, maxPacket = 0;
    bool toStdout = false;
    std::string output;  // -o
    bool removeInput = false;
    bool force = false;
    int verbosity = 2;  // 0 errors only (-qq), 1 -q, 2 default, 3+ -v
    std::string module;  // --module FILE: a module file to load instead of the core
    std::vector<std::string> inputs;  // "-" is standard input
};

// Parses argv.  On an error returns false and sets *why.
bool ParseOptions(int argc, char** argv, Options* options, std::string* why);

const char* UsageText();

}  // namespace nuvreduc::tool
