// wholefile.cpp - nuvbench_wholefile: files compressed the way a user
// compresses a file, one .nuvr container per file with the stream defaults,
// for every version 1 level and version 2 at two window sizes, beside zlib
// and zstd at their usual levels on the whole buffer
//
// usage: nuvbench_wholefile [--max-bytes N] [--runs N] [--only NAME,...] FILE...
// Prints one row per file and setting (ratio, compression and decompression
// MB/s as medians of the runs, the spread (max - min) / median of the
// compression times, encoder and decoder state bytes) and a total per
// setting over all files: output bytes over input bytes, and MB/s as input
// bytes over the summed median times.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "levels/levels.h"
#include "nuvreduc/core.h"
#include "nuvreduc/one_shot.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Times a compress and decompress round trip of each input file under each setting and prints the
// results as CSV. A setting is a pair of callables with two state sizes, so the loop in main
// treats the container, zlib and zstd alike. main builds the list, thins it by --only, and then
// keeps one running sum per setting at the same index, so the list must not change after that.
// Each row uses the median times of its runs, and the closing ALL rows are built from those
// medians. The first round trip that fails ends the program with status 1.
struct Setting {
    std::string name;
    std::function<bool(const Bytes&, Bytes*)> compress;
    // The zlib and zstd callables write into *out at its present size, so the caller must size it
    // to the original length beforehand.
    std::function<bool(const Bytes&, Bytes*)> decompress;
    // Zero for zlib and zstd, whose state is not queried; the 0 in their rows is not a
    // measurement.
    uint64_t encoderState;
    uint64_t decoderState;
};

// The seconds are sums of per-file medians, not of every run.
struct Totals {
    uint64_t in = 0, out = 0;
    double compressSeconds = 0, decompressSeconds = 0;
};

// A failure sticks in *ok over many calls. run() stands before the && so that it is still carried
// out and timed after an earlier failure.
double Seconds(const std::function<bool()>& run, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    *ok = run() && *ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so the caller's list keeps its run order. With an even count it returns the upper
// middle value: 1, 2, 3, 4 gives index 2, which is 3. The list must hold at least one value.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Setting Ours(const std::string& name, int32_t version, uint32_t level, uint32_t windowLog) {
    nuvreduc::StreamParams p;
    p.version = version;
    p.level = level;
    p.windowLog = windowLog;
    nuvreduc::StreamParams r;
    // Parameters that do not resolve end the program with status 2. This happens while main builds
    // its list, before the CSV header is printed.
    if (const nuvreduc::Status status = nuvreduc::ResolveParams(p, &r); !status) {
        std::fprintf(stderr, "wholefile: %s: %s\n", name.c_str(), status.message().c_str());
        std::exit(2);
    }
    const ReducerProcs& core = *nuvreduc_core_procs();
    uint64_t encoderState = 0;
    // Version 1 from level 2 up has its own size query. Level 1 and version 2 ask the core table,
    // whose second argument is the table log for version 1 and the window log for version 2.
    if (version == REDUCER_V1 && r.level >= 2)
        encoderState = nuvreduc::levels::LevelEncoderSize(r.level, r.decoderWindowLog);
    else
        encoderState = core.QueryEncoderSize(version, version == REDUCER_V1 ? r.tableLog : r.windowLog, r.windowLog);
    const uint64_t decoderState = core.QueryDecoderSize(version, r.decoderWindowLog);
    // r is captured by value because the callable outlives this function.
    auto compress = [r](const Bytes& in, Bytes* out) {
        return nuvreduc::container::Compress(in, r, out).ok();
    };
    auto decompress = [](const Bytes& in, Bytes* out) {
        return nuvreduc::container::Decompress(in, out).ok();
    };
    return {name, compress, decompress, encoderState, decoderState};
}

Setting Zlib(int level) {
    auto compress = [level](const Bytes& in, Bytes* out) {
        // length goes in as the room available and comes back as the bytes written, so the buffer
        // starts at zlib's worst case and is cut down afterwards.
        uLongf length = compressBound(in.size());
        out->resize(length);
        if (compress2(out->data(), &length, in.data(), in.size(), level) != Z_OK) return false;
        out->resize(length);
        return true;
    };
    auto decompress = [](const Bytes& in, Bytes* out) {
        uLongf length = out->size();
        return uncompress(out->data(), &length, in.data(), in.size()) == Z_OK;
    };
    return {"zlib-" + std::to_string(level), compress, decompress, 0, 0};
}

Setting Zstd(int level) {
    auto compress = [level](const Bytes& in, Bytes* out) {
        out->resize(ZSTD_compressBound(in.size()));
        const size_t n = ZSTD_compress(out->data(), out->size(), in.data(), in.size(), level);
        // The size and the error code share one return value, so it must be tested before it is
        // used as a length.
        if (ZSTD_isError(n)) return false;
        out->resize(n);
        return true;
    };
    auto decompress = [](const Bytes& in, Bytes* out) {
        return !ZSTD_isError(ZSTD_decompress(out->data(), out->size(), in.data(), in.size()));
    };
    return {"zstd-" + std::to_string(level), compress, decompress, 0, 0};
}

}  // namespace

int main(int argc, char** argv) {
    size_t maxBytes = 10'000'000;
    int runs = 3;
    std::string only;
    std::vector<std::string> files;
    // An option standing last, with no value after it, falls through and is taken as a file name.
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--max-bytes") && i + 1 < argc) maxBytes = strtoull(argv[++i], nullptr, 10);
        else if (!strcmp(argv[i], "--runs") && i + 1 < argc) runs = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--only") && i + 1 < argc) only.append(",").append(argv[++i]).append(",");
        else files.push_back(argv[i]);
    }
    std::vector<Setting> settings;
    for (uint32_t level = 1; level <= 9; ++level)
        settings.push_back(Ours("v1-" + std::to_string(level), REDUCER_V1, level, 0));
    settings.push_back(Ours("v2-w24", REDUCER_V2, 0, 24));
    settings.push_back(Ours("v2-w20", REDUCER_V2, 0, 20));
    for (int level : {1, 6, 9}) settings.push_back(Zlib(level));
    for (int level : {1, 3, 9, 19}) settings.push_back(Zstd(level));
    // Commas on both sides make the search match whole names: --only zstd-19 is kept as
    // ",zstd-19," and does not select ",zstd-1,".
    if (!only.empty())
        std::erase_if(settings, [&](const Setting& s) { return only.find(std::string(",").append(s.name).append(",")) == std::string::npos; });

    std::vector<Totals> totals(settings.size());
    printf("file,setting,input,output,ratio,compress_mbs,decompress_mbs,compress_spread,encoder_state,decoder_state\n");
    for (const std::string& name : files) {
        std::ifstream stream(name, std::ios::binary);
        Bytes input((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (input.size() > maxBytes) input.resize(maxBytes);
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
        // kept.
        const std::string base = name.substr(name.find_last_of('/') + 1);
        for (size_t s = 0; s < settings.size(); ++s) {
            // unpacked has its final size from the start, as the zlib and zstd callables need.
            Bytes packed, unpacked(input.size());
            std::vector<double> c, d;
            bool ok = true;
            for (int run = 0; run < runs; ++run) {
                c.push_back(Seconds([&] { return settings[s].compress(input, &packed); }, &ok));
                d.push_back(Seconds([&] { return settings[s].decompress(packed, &unpacked); }, &ok));
                // One bad run fails the setting, even when later runs succeed.
                ok = ok && unpacked.size() == input.size() && unpacked == input;
            }
            if (!ok) {
                fprintf(stderr, "ROUND TRIP FAILED: %s on %s\n", settings[s].name.c_str(), base.c_str());
                return 1;
            }
            const double mc = Median(c), md = Median(d);
            // Times of 1.0, 1.1 and 1.3 s have the median 1.1 and the spread 0.3 / 1.1 = 0.27.
            const double spread = (*std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end())) / mc;
            printf("%s,%s,%zu,%zu,%.4f,%.1f,%.1f,%.2f,%llu,%llu\n", base.c_str(), settings[s].name.c_str(),
                   input.size(), packed.size(), double(packed.size()) / input.size(), input.size() / mc / 1e6,
                   input.size() / md / 1e6, spread, (unsigned long long)settings[s].encoderState,
                   (unsigned long long)settings[s].decoderState);
            // Flushed per row, so finished rows survive a later failure and show up at once in a
            // redirected output.
            fflush(stdout);
            totals[s].in += input.size();
            totals[s].out += packed.size();
            totals[s].compressSeconds += mc;
            totals[s].decompressSeconds += md;
        }
    }
    // Speeds are total bytes over total time, not a mean of the rows: 10 MB in 1 s and 10 MB in 3
    // s give 5 MB/s. The spread column stays empty here.
    for (size_t s = 0; s < settings.size(); ++s)
        printf("ALL,%s,%llu,%llu,%.4f,%.1f,%.1f,,%llu,%llu\n", settings[s].name.c_str(),
               (unsigned long long)totals[s].in, (unsigned long long)totals[s].out,
               double(totals[s].out) / totals[s].in, totals[s].in / totals[s].compressSeconds / 1e6,
               totals[s].in / totals[s].decompressSeconds / 1e6, (unsigned long long)settings[s].encoderState,
               (unsigned long long)settings[s].decoderState);
    return 0;
}
