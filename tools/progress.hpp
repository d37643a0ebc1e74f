// progress.hpp - a progress line on standard error for long jobs
//
// Shown only when standard error is a terminal, the verbosity is the
// default or more, and the input is larger than a few MiB (or, when its
// size is unknown, once that much has been read).  Redrawn at most five
// times a second; erased when the job ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace nuvreduc::tool {

class Progress {
public:
    // `bytesIn` is the input read, `bytesOut` the output made; compression
    // shows the ratio, decompression the bytes made.  Both show the share
    // of the input read when its size is known.  Compression's speed is of
    // the input, decompression's of the output.
    Progress(std::string name, uint64_t totalBytes, int verbosity, bool withRatio = true);
    ~Progress() { finish(); }
    void update(uint64_t bytesIn, uint64_t bytesOut);
    void finish();

private:
    std::string name_;
    uint64_t total_;
    bool enabled_;
    bool withRatio_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace nuvreduc::tool
