// many_streams.cpp - many streams at once, as a server runs them
//
// N streams, each on its own thread with its own Encoder and Decoder (the C++
// stream API over the linked core), all fed the same input cut into messages
// of P bytes.  The threads start together; a phase's aggregate speed is all
// streams' input bytes over the time from the start until the last stream is
// done, so a straggler counts against the figure.  Scaling is that aggregate
// over N times the aggregate of one stream, measured in the same process.
//
//   many_streams [options] FILE
//     --packet P          message size, default 1000
//     --streams LIST      stream counts, default 1,2,4,... up to the cores
//     --versions LIST     default 1,2
//     --levels LIST       version 1 encoder levels, default 1
//     --v2-levels LIST    version 2 encoder levels, default 1
//     --runs N            timed runs per row (median taken), default 5
//     --max-bytes N       use only the first N bytes of FILE, default 4 MiB
//
// Each stream runs over the input as many times per phase as makes one
// stream's phase last about 0.3 s, so that thread start-up and the wake-up
// of the last thread stay small against the phase.
//     --v2-window-log W   version 2 windowLog, default 16
//
// The first run of every row checks the round trip byte for byte; the
// stream counts take turns within each timed run.  Prints a
// Markdown table on stdout.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nuvreduc/stream.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string file;
    size_t packet = 1000;
    std::vector<size_t> streams;
    std::vector<size_t> versions = {1, 2};
    std::vector<size_t> levels = {1};
    std::vector<size_t> v2Levels = {1};
    int runs = 5;
    size_t maxBytes = size_t{4} << 20;
    uint32_t v2WindowLog = 16;
};

[[noreturn]] void Usage(const std::string& problem) {
    fprintf(stderr,
            "many_streams: %s\n"
            "usage: many_streams [--packet P] [--streams LIST] [--versions LIST] [--levels LIST] [--v2-levels LIST]\n"
            "                    [--runs N] [--max-bytes N] [--v2-window-log W] FILE\n",
            problem.c_str());
    exit(2);
}

size_t ParseCount(const std::string& text) {
    char* end = nullptr;
    const unsigned long long value = strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') Usage("bad number: " + text);
    return static_cast<size_t>(value);
}

std::vector<size_t> ParseCounts(const std::string& text) {
    std::vector<size_t> counts;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) counts.push_back(ParseCount(item));
    return counts;
}

// Cores without their SMT siblings, from the kernel's topology files; the
// logical count when those are not readable.
size_t PhysicalCores() {
    std::set<std::string> cores;
    for (unsigned cpu = 0; cpu < std::thread::hardware_concurrency(); ++cpu) {
        std::ifstream siblings("/sys/devices/system/cpu/cpu" + std::to_string(cpu) +
                               "/topology/thread_siblings_list");
        std::string list;
        if (!std::getline(siblings, list)) return std::thread::hardware_concurrency();
        cores.insert(list);
    }
    return cores.size();
}

std::vector<size_t> DefaultStreamCounts(size_t cores) {
    std::vector<size_t> counts;
    for (size_t n = 1; n < cores; n *= 2) counts.push_back(n);
    counts.push_back(cores);
    return counts;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--packet") options.packet = ParseCount(value());
        else if (arg == "--streams") options.streams = ParseCounts(value());
        else if (arg == "--versions") options.versions = ParseCounts(value());
        else if (arg == "--levels") options.levels = ParseCounts(value());
        else if (arg == "--v2-levels") options.v2Levels = ParseCounts(value());
        else if (arg == "--runs") options.runs = static_cast<int>(ParseCount(value()));
        else if (arg == "--max-bytes") options.maxBytes = ParseCount(value());
        else if (arg == "--v2-window-log") options.v2WindowLog = static_cast<uint32_t>(ParseCount(value()));
        else if (!arg.empty() && arg[0] == '-') Usage("unknown option " + arg);
        else if (options.file.empty()) options.file = arg;
        else Usage("one input file only");
    }
    if (options.file.empty()) Usage("no input file");
    if (options.packet == 0 || options.runs < 1) Usage("--packet and --runs must be positive");
    if (options.streams.empty()) options.streams = DefaultStreamCounts(PhysicalCores());
    return options;
}

std::vector<uint8_t> ReadInput(const std::string& path, size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Usage("cannot read " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > maxBytes) bytes.resize(maxBytes);
    if (bytes.empty()) Usage(path + " is empty");
    return bytes;
}

// The parameters nuvbench uses for one message per Compress call: version 1
// packets hold a stored message (P + 2), version 2 packets P plus headroom.
nuvreduc::StreamParams ParamsFor(size_t version, size_t level, const Options& options) {
    nuvreduc::StreamParams params = nuvreduc::DefaultParams(static_cast<int32_t>(version));
    if (version == 1) {
        params.maxPacket = static_cast<uint32_t>(std::min<size_t>(options.packet + 2, NUVREDUC_V1_MAX_CAPACITY));
        params.windowLog = 15;
    } else {
        params.maxPacket = static_cast<uint32_t>(std::min<size_t>(options.packet + 64, 65535));
        params.windowLog = options.v2WindowLog;
        params.decoderWindowLog = 0;  // derived: the same as the encoder's
    }
    params.level = static_cast<uint32_t>(level);
    return params;
}

// What one stream holds: its two state blocks and the encoder's packet
// buffer, as the stream API allocates them.
size_t MemoryPerStream(const nuvreduc::StreamParams& params) {
    auto encoder = nuvreduc::Encoder::Create(params, nullptr);
    if (!encoder) return 0;
    auto decoder = nuvreduc::Decoder::Create(encoder->params(), nullptr);
    return encoder->memoryBytes() + (decoder ? decoder->memoryBytes() : 0);
}

// One stream's packets, flat, with their lengths apart.
struct PacketStore {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> lengths;
};

class Stream {
public:
    Stream(const nuvreduc::StreamParams& params, const std::vector<uint8_t>& input, size_t packet)
        : input_(input), packet_(packet) {
        nuvreduc::Status status;
        encoder_ = nuvreduc::Encoder::Create(params, &status);
        if (encoder_) decoder_ = nuvreduc::Decoder::Create(params, &status);
        if (!status) error_ = status.message();
        store_.bytes.reserve(input.size() * 2);
        store_.lengths.reserve(input.size() / packet * 2 + 16);
    }

    // Encodes the input `passes` times over, as one stream; keeps the packets
    // of the last pass.
    bool Encode(int passes) {
        for (int pass = 0; pass < passes; ++pass) {
            if (!EncodeOnce()) return false;
        }
        return true;
    }

    // Decodes the kept packets `passes` times, from a fresh decoder each time.
    bool Decode(bool verify, int passes) {
        for (int pass = 0; pass < passes; ++pass) {
            if (!DecodeOnce(verify && pass == 0)) return false;
        }
        return true;
    }

    bool Ready() const { return encoder_ && decoder_; }
    const std::string& Error() const { return error_; }

private:
    bool EncodeOnce() {
        encoder_->reset();
        store_.bytes.clear();
        store_.lengths.clear();
        const nuvreduc::ByteSink sink = [this](std::span<const uint8_t> bytes) {
            store_.bytes.insert(store_.bytes.end(), bytes.begin(), bytes.end());
            store_.lengths.push_back(static_cast<uint32_t>(bytes.size()));
            return true;
        };
        for (size_t at = 0; at < input_.size(); at += packet_) {
            const size_t length = std::min(packet_, input_.size() - at);
            if (!Check(encoder_->encode(std::span(input_.data() + at, length), sink))) return false;
        }
        return true;
    }

    // With `verify`, compares every expanded byte with the input.
    bool DecodeOnce(bool verify) {
        decoder_->reset();
        size_t produced = 0;
        bool same = true;
        const nuvreduc::ByteSink sink = [&](std::span<const uint8_t> bytes) {
            if (verify) {
                same = same && produced + bytes.size() <= input_.size() &&
                       memcmp(bytes.data(), input_.data() + produced, bytes.size()) == 0;
            }
            produced += bytes.size();
            return true;
        };
        size_t offset = 0;
        for (const uint32_t length : store_.lengths) {
            if (!Check(decoder_->expand(std::span(store_.bytes.data() + offset, length), sink))) return false;
            offset += length;
        }
        if (produced != input_.size() || !same) error_ = "round trip does not restore the input";
        return error_.empty();
    }

    bool Check(const nuvreduc::Status& status) {
        if (!status) error_ = status.message();
        return status.ok();
    }

    const std::vector<uint8_t>& input_;
    size_t packet_;
    std::optional<nuvreduc::Encoder> encoder_;
    std::optional<nuvreduc::Decoder> decoder_;
    PacketStore store_;
    std::string error_;
};

// How often each stream runs over the input per phase, so that a phase
// lasts long enough to time across threads.
struct Passes {
    int encode = 1;
    int decode = 1;
};

struct PhaseSeconds {
    double encode = 0;
    double decode = 0;
};

// One run of N streams: all encode from a common start, then all decode
// from a second common start.  Returns the wall time of each phase.
PhaseSeconds RunTogether(std::vector<Stream>& streams, bool verify, const Passes& passes, bool* ok) {
    const size_t n = streams.size();
    std::barrier sync(static_cast<std::ptrdiff_t>(n + 1));
    std::vector<char> good(n, 1);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < n; ++k) {
        threads.emplace_back([&, k] {
            sync.arrive_and_wait();
            good[k] = streams[k].Encode(passes.encode);
            sync.arrive_and_wait();
            sync.arrive_and_wait();
            good[k] = good[k] && streams[k].Decode(verify, passes.decode);
            sync.arrive_and_wait();
        });
    }
    PhaseSeconds seconds;
    auto start = Clock::now();
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    seconds.encode = std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    seconds.decode = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& thread : threads) thread.join();
    *ok = std::all_of(good.begin(), good.end(), [](char g) { return g != 0; });
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Row {
    size_t streams = 0;
    double encodeMBs = 0;
    double decodeMBs = 0;
};

// Fresh streams for one row; false (with the reason on stderr) if one
// cannot be built.
bool BuildStreams(const nuvreduc::StreamParams& params, const std::vector<uint8_t>& input, size_t packet, size_t n,
                  std::vector<Stream>* streams) {
    streams->reserve(n);
    for (size_t k = 0; k < n; ++k) streams->emplace_back(params, input, packet);
    for (const Stream& stream : *streams) {
        if (!stream.Ready()) {
            fprintf(stderr, "many_streams: %s\n", stream.Error().c_str());
            return false;
        }
    }
    return true;
}

// Median aggregate speeds for every stream count.  The counts take turns
// within each run, the order rotating from run to run, so that the load of
// a shared machine falls on all of them alike and the scaling compares like
// with like.  False if a stream fails.
bool MeasureRows(const nuvreduc::StreamParams& params, const std::vector<uint8_t>& input, const Options& options,
                 const Passes& passes, std::vector<Row>* rows) {
    const size_t counts = options.streams.size();
    std::vector<std::vector<Stream>> sets(counts);
    for (size_t c = 0; c < counts; ++c) {
        if (!BuildStreams(params, input, options.packet, options.streams[c], &sets[c])) return false;
    }
    std::vector<std::vector<double>> encode(counts), decode(counts);
    for (int run = 0; run <= options.runs; ++run) {
        for (size_t turn = 0; turn < counts; ++turn) {
            const size_t c = (turn + static_cast<size_t>(run)) % counts;
            bool ok = false;
            const PhaseSeconds seconds = RunTogether(sets[c], run == 0, run == 0 ? Passes{} : passes, &ok);
            if (!ok) {
                for (const Stream& stream : sets[c])
                    if (!stream.Error().empty()) fprintf(stderr, "many_streams: %s\n", stream.Error().c_str());
                return false;
            }
            if (run == 0) continue;  // the checked warm-up
            encode[c].push_back(seconds.encode);
            decode[c].push_back(seconds.decode);
        }
    }
    rows->clear();
    for (size_t c = 0; c < counts; ++c) {
        const double megabytes = static_cast<double>(input.size()) * static_cast<double>(options.streams[c]) / 1e6;
        rows->push_back({options.streams[c], megabytes * passes.encode / Median(encode[c]),
                         megabytes * passes.decode / Median(decode[c])});
    }
    return true;
}

// Passes that make one stream's phase last about kPhaseSeconds, from one
// untimed pass of each.
constexpr double kPhaseSeconds = 0.3;

Passes Calibrate(const nuvreduc::StreamParams& params, const std::vector<uint8_t>& input, size_t packet) {
    std::vector<Stream> one;
    one.emplace_back(params, input, packet);
    if (!one[0].Ready()) return {};
    bool ok = false;
    const PhaseSeconds seconds = RunTogether(one, false, Passes{}, &ok);
    auto passes = [](double s) { return std::max(1, static_cast<int>(kPhaseSeconds / std::max(s, 1e-6))); };
    return {passes(seconds.encode), passes(seconds.decode)};
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const std::vector<uint8_t> input = ReadInput(options.file, options.maxBytes);
    printf("Input: %s, first %zu bytes; P = %zu; %d timed runs per row (median), one checked warm-up; "
           "%u logical CPUs, %zu physical cores.\n\n",
           std::filesystem::path(options.file).filename().string().c_str(), input.size(), options.packet, options.runs,
           std::thread::hardware_concurrency(), PhysicalCores());
    printf("| version | level | N | encode MB/s | encode scaling | decode MB/s | decode scaling | memory per stream "
           "(KiB) |\n");
    printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    bool allOk = true;
    for (const size_t version : options.versions) {
        const std::vector<size_t>& levels = version == 1 ? options.levels : options.v2Levels;
        for (const size_t level : levels) {
            const nuvreduc::StreamParams params = ParamsFor(version, level, options);
            const Passes passes = Calibrate(params, input, options.packet);
            std::vector<Row> rows;
            if (!MeasureRows(params, input, options, passes, &rows)) {
                allOk = false;
                continue;
            }
            Row single;
            for (const Row& row : rows)
                if (row.streams == 1) single = row;
            for (const Row& row : rows) {
                const size_t n = row.streams;
                auto scaling = [&](double aggregate, double one) {
                    return one > 0 ? aggregate / (static_cast<double>(n) * one) : 0.0;
                };
                printf("| v%zu | %zu | %zu | %.0f | %.2f | %.0f | %.2f | %.1f |\n", version, level, n, row.encodeMBs,
                       scaling(row.encodeMBs, single.encodeMBs), row.decodeMBs,
                       scaling(row.decodeMBs, single.decodeMBs),
                       static_cast<double>(MemoryPerStream(params)) / 1024.0);
                fflush(stdout);
            }
        }
    }
    printf("\nMB/s are 10^6 input bytes per second summed over the N streams (wall time of the slowest stream; "
           "each stream runs over the input enough times for a phase of about 0.3 s); scaling is that over N "
           "times the N = 1 figure (0 when N = 1 was not run).  Memory per stream: both state blocks and the "
           "encoder's packet buffer.\n");
    return allOk ? 0 : 1;
}
