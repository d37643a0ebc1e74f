// progress.cpp - the progress line
#include "progress.hpp"

#include <cstdio>

#include "file_io.hpp"
#include "printable.hpp"

namespace nuvreduc::tool {

namespace {

// Draws a single status line on standard error and redraws it in place. Callers may report as
// often as they like: update drops calls for small inputs and calls that come too soon after the
// last drawing. finish, which the destructor also runs, erases the line.
constexpr uint64_t kShowAbove = uint64_t{4} << 20;
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

Progress::Progress(std::string name, uint64_t totalBytes, int verbosity, bool withRatio)
    : name_(Printable(name)), total_(totalBytes), enabled_(verbosity >= 2 && StderrIsTerminal()), withRatio_(withRatio),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

void Progress::update(uint64_t bytesIn, uint64_t bytesOut) {
    // An unknown size is a total of 0, so then only the bytes read so far can pass the threshold.
    if (!enabled_ || (total_ <= kShowAbove && bytesIn <= kShowAbove)) return;
    const auto now = std::chrono::steady_clock::now();
    // last_ starts equal to start_, so nothing is drawn in the first 200 ms.
    if (now - last_ < kRedrawEvery) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Compression's speed is of the input, decompression's of the output.
    const uint64_t measured = withRatio_ ? bytesIn : bytesOut;
    // MB here is 10^6 bytes: 8000000 bytes in 2 seconds show as 4.0 MB/s.
    const double mbs = seconds > 0 ? static_cast<double>(measured) / 1e6 / seconds : 0;
    const double ratio = bytesIn ? 100.0 * static_cast<double>(bytesOut) / static_cast<double>(bytesIn) : 0;
    const double percent = total_ ? 100.0 * static_cast<double>(bytesIn) / static_cast<double>(total_) : 0;
    if (!withRatio_ && total_ != 0)
        std::fprintf(stderr, "\r%s: %3.0f%%  %.1f MB out  %.1f MB/s\033[K", name_.c_str(), percent,
                     static_cast<double>(bytesOut) / 1e6, mbs);
    else if (!withRatio_)
        std::fprintf(stderr, "\r%s: %.1f MB out  %.1f MB/s\033[K", name_.c_str(), static_cast<double>(bytesOut) / 1e6,
                     mbs);
    else if (total_ != 0)
        std::fprintf(stderr, "\r%s: %3.0f%%  %.1f MB/s  ratio %.2f%%\033[K", name_.c_str(), percent, mbs, ratio);
    else
        std::fprintf(stderr, "\r%s: %.1f MB  %.1f MB/s  ratio %.2f%%\033[K", name_.c_str(),
                     static_cast<double>(bytesIn) / 1e6, mbs, ratio);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::finish() {
    // Without a drawn line nothing is written, which also makes a second call harmless.
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace nuvreduc::tool
