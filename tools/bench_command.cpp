// bench_command.cpp - in-memory benchmark, in the manner of lz4 -b
//
// For every file and version: compress the whole file as one stream with
// the stream API, expand it again, check that the bytes are the same, and
// report the packet bytes (what a link carries, without the container's
// framing), the ratio and the speeds.  Each direction runs repeatedly for
// at least half a second and the fastest run counts.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.hpp"
#include "file_io.hpp"
#include "nuvreduc/stream.hpp"
#include "printable.hpp"

namespace nuvreduc::tool {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMinSeconds = 0.5;
constexpr int kMinRuns = 2;
// Each file is held whole, with its packets and its expanded copy: at most
// this much input, so that an endless one (a device) cannot take all memory.
constexpr uint64_t kMaxInputBytes = uint64_t{1} << 30;

// The packets lie end to end in bytes with nothing between them, so lengths, in the same order, is
// what tells where each one starts and stops.
struct Packets {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> lengths;
};

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

template <typename Job>
double FastestSeconds(Job job) {
    // A job that takes 0.2 s runs three times, since the total reaches 0.5 s only after the third;
    // one that takes 3 s still runs twice. The large start value gives way to the first
    // measurement.
    double best = 1e30, total = 0;
    for (int run = 0; run < kMinRuns || total < kMinSeconds; ++run) {
        const auto start = Clock::now();
        // A negative result cannot be a time, so callers test for less than zero; the reason stays
        // in whatever status the job has set.
        if (!job()) return -1;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, seconds);
        total += seconds;
    }
    return best;
}

bool BenchOne(const Options& options, const ReducerProcs& procs, const std::string& name,
              const std::vector<uint8_t>& data, int32_t version) {
    StreamParams params;
    Status status = ParamsFromOptions(options, version, data.size(), &params);
    if (!status) {
        ReportError(name + ": v" + std::to_string(version) + ": " + status.message());
        return false;
    }
    auto encoder = Encoder::Create(params, procs, &status);
    auto decoder = encoder ? Decoder::Create(encoder->params(), procs, &status) : std::nullopt;
    if (!encoder || !decoder) {
        ReportError(name + ": v" + std::to_string(version) + ": " + status.message());
        return false;
    }
    Packets packets;
    const double compressSeconds = FastestSeconds([&] {
        encoder->reset();
        packets.bytes.clear();
        packets.lengths.clear();
        status = encoder->encode(data, [&](std::span<const uint8_t> packet) {
            packets.bytes.insert(packets.bytes.end(), packet.begin(), packet.end());
            packets.lengths.push_back(static_cast<uint32_t>(packet.size()));
            return true;
        });
        return status.ok();
    });
    if (compressSeconds < 0) {
        ReportError(name + ": v" + std::to_string(version) + ": " + status.message());
        return false;
    }
    std::vector<uint8_t> restored(data.size());
    size_t produced = 0;
    const double expandSeconds = FastestSeconds([&] {
        decoder->reset();
        produced = 0;
        size_t at = 0;
        for (uint32_t length : packets.lengths) {
            status = decoder->expand(std::span<const uint8_t>(packets.bytes.data() + at, length),
                                     [&](std::span<const uint8_t> bytes) {
                                         if (bytes.size() > restored.size() - produced) return false;
                                         std::memcpy(restored.data() + produced, bytes.data(), bytes.size());
                                         produced += bytes.size();
                                         return true;
                                     });
            if (!status) return false;
            at += length;
        }
        return true;
    });
    if (expandSeconds < 0 || produced != data.size() || restored != data) {
        ReportError(name + ": v" + std::to_string(version) + ": round trip failed" +
                    (status.ok() ? std::string() : ": " + status.message()));
        return false;
    }
    const double mb = static_cast<double>(data.size()) / 1e6;
    const uint64_t out = packets.bytes.size();
    std::printf("v%d %-20s %11zu -> %11llu (%6.2f%%) %8zu packets  %8.1f MB/s  %8.1f MB/s\n", version,
                Printable(BaseName(name)).c_str(), data.size(), static_cast<unsigned long long>(out),
                data.empty() ? 0.0 : 100.0 * static_cast<double>(out) / static_cast<double>(data.size()),
                packets.lengths.size(), compressSeconds > 0 ? mb / compressSeconds : 0.0,
                expandSeconds > 0 ? mb / expandSeconds : 0.0);
    std::fflush(stdout);
    return true;
}

}  // namespace

int BenchFiles(const Options& options, const ReducerProcs& procs) {
    if (options.inputs.empty()) {
        ReportError("-b needs at least one file");
        return 1;
    }
    // Without --format, every format that takes the level.
    std::vector<int32_t> versions;
    if (options.format) versions.push_back(options.format);
    else if (options.level > 3) versions.push_back(REDUCER_V1);
    else versions = {REDUCER_V1, REDUCER_V2};
    std::printf("%-23s %11s    %11s %10s %17s %15s %15s\n", "ver file", "bytes", "packet bytes", "ratio",
                "packets", "compress", "expand");
    bool allOk = true;
    for (const auto& path : options.inputs) {
        InputFile input;
        std::vector<uint8_t> data;
        Status status = input.open(path);
        if (status && !input.isStdin() && !input.facts().regular)
            status = Status::Error(ErrorCode::kFileError, path + ": not a regular file; -b measures files and standard input");
        if (status) status = input.readAll(&data, kMaxInputBytes);
        if (!status) {
            ReportError(status);
            allOk = false;
            continue;
        }
        for (int32_t version : versions) allOk &= BenchOne(options, procs, input.name(), data, version);
    }
    return ExitStatus(allOk);
}

}  // namespace nuvreduc::tool
