// call_cost.cpp - what one Compress and one Expand cost beyond their bytes
//
// A stream cut into messages of P bytes, one Compress per message and one
// Expand plus TakePending per packet, through a module table: the linked
// core's (nuvreduc_core_procs) and the loaded module file's.  The time per
// call at several P is fitted with a line, time = fixed + P * perByte; the
// fixed part is what every call pays whatever it carries (entry, routing,
// the rebase test, segment set-up, the packet header), and its share of a
// call at P = 64 and 256 says where cutting it would show.  A cpuid
// instruction is timed beside it, as the price of testing the CPU inside
// every call.
//
//   call_cost [--module PATH] [--runs N] [--max-bytes N] FILE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "module_host.h"
#include "nuvreduc/core.h"

namespace {

using Clock = std::chrono::steady_clock;

const size_t kPacketSizes[] = {1, 16, 64, 256, 1024};
const size_t kFittedSizes[] = {16, 64, 256, 1024};
const size_t kReportedSizes[] = {64, 256};
constexpr size_t kIndexOf64 = 2;  // in kPacketSizes, for the cpuid comparison

struct Options {
    std::string file;
    std::string module;
    int runs = 7;
    size_t maxBytes = size_t{1} << 20;
};

[[noreturn]] void Usage(const std::string& problem) {
    fprintf(stderr, "call_cost: %s\nusage: call_cost [--module PATH] [--runs N] [--max-bytes N] FILE\n",
            problem.c_str());
    exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
#ifdef NUVREDUC_MODULE_PATH
    options.module = NUVREDUC_MODULE_PATH;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--module") options.module = value();
        else if (arg == "--runs") options.runs = atoi(value().c_str());
        else if (arg == "--max-bytes") options.maxBytes = strtoull(value().c_str(), nullptr, 10);
        else if (!arg.empty() && arg[0] == '-') Usage("unknown option " + arg);
        else options.file = arg;
    }
    if (options.file.empty()) Usage("no input file");
    if (options.runs < 1 || options.maxBytes == 0) Usage("--runs and --max-bytes must be positive");
    return options;
}

// The host's side of one stream, sized as nuvbench sizes it for messages of
// P bytes so that each message goes into one Compress call.
class StreamPair {
public:
    StreamPair(const ReducerProcs& procs, int32_t version, size_t packet) : procs_(procs), version_(version) {
        if (version == REDUCER_V1) {
            windowLog_ = 10;
            while ((size_t{1} << windowLog_) < packet) ++windowLog_;
            capacity_ = std::min<size_t>(packet + 2, NUVREDUC_V1_MAX_CAPACITY);
            encoderBlock_.resize(procs.QueryEncoderSize(version, 15, windowLog_));
            decoderBlock_.resize(procs.QueryDecoderSize(version, 15));
        } else {
            windowLog_ = 16;
            capacity_ = packet + 64;
            encoderBlock_.resize(procs.QueryEncoderSize(version, windowLog_, 0));
            decoderBlock_.resize(encoderBlock_.size());
        }
        packets_.resize(capacity_);
    }

    // Encodes `input` in messages of `packet` bytes; returns the calls made.
    size_t Encode(const std::vector<uint8_t>& input, size_t packet) {
        std::fill(encoderBlock_.begin(), encoderBlock_.end(), 0);
        if (version_ == REDUCER_V1) {
            procs_.InitEncoder(version_, &encoder_, 15, windowLog_, encoderBlock_.data(), uint32_t(capacity_));
        } else {
            procs_.InitEncoder(version_, &encoder_, windowLog_, 0, encoderBlock_.data(), uint32_t(capacity_));
        }
        lengths_.clear();
        size_t used = 0;
        for (size_t at = 0; at < input.size(); at += packet) {
            AppendToRing(input.data() + at, std::min(packet, input.size() - at));
            while (encoder_.readPos != encoder_.writePos) {
                if (packets_.size() - used < capacity_) packets_.resize(used + capacity_ + packets_.size() / 2);
                PacketBuffer buffer{};
                buffer.data = packets_.data() + used;
                buffer.capacity = static_cast<uint16_t>(capacity_);
                procs_.Compress(version_, &encoder_, &buffer);
                used += buffer.length;
                lengths_.push_back(buffer.length);
            }
        }
        return lengths_.size();
    }

    // Expands every packet and takes its bytes; returns the bytes produced.
    size_t Decode() {
        std::fill(decoderBlock_.begin(), decoderBlock_.end(), 0);
        procs_.InitDecoder(version_, &decoder_, version_ == REDUCER_V1 ? 15 : windowLog_, decoderBlock_.data(), 0);
        size_t produced = 0;
        const uint8_t* at = packets_.data();
        for (const uint16_t length : lengths_) {
            procs_.Expand(version_, at, length, &decoder_);
            at += length;
            uint8_t* span[2];
            uint32_t spanLength[2];
            const uint32_t spans = procs_.TakePending(&decoder_, span, spanLength);
            for (uint32_t s = 0; s < spans; ++s) produced += spanLength[s];
        }
        return produced;
    }

    size_t Calls() const { return lengths_.size(); }

private:
    void AppendToRing(const uint8_t* bytes, size_t length) {
        const uint32_t offset = encoder_.writePos & encoder_.mask;
        const size_t first = std::min<size_t>(length, encoder_.size - offset);
        memcpy(encoder_.base + offset, bytes, first);
        memcpy(encoder_.base, bytes + first, length - first);
        encoder_.writePos += static_cast<uint32_t>(length);
    }

    const ReducerProcs& procs_;
    int32_t version_;
    uint32_t windowLog_ = 0;
    size_t capacity_ = 0;
    std::vector<uint8_t> encoderBlock_, decoderBlock_, packets_;
    std::vector<uint16_t> lengths_;
    RingWindow encoder_{}, decoder_{};
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct CallTimes {
    double compressNs = 0;  // per Compress call
    double expandNs = 0;    // per Expand + TakePending
};

// One table, version and P: its stream pair and its timings.
struct Case {
    size_t table;
    int32_t version;
    size_t packet;
    std::unique_ptr<StreamPair> pair;
    std::vector<double> compress, expand;
};

double NsPerCall(Clock::time_point start, size_t calls) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(calls);
}

// One checked pass of every case, then `runs` timed passes in which the
// cases take turns, the order rotating from run to run, so that drift of a
// shared machine falls on all of them alike.  False if a round trip fails.
bool TimeCases(std::vector<Case>& cases, const std::vector<uint8_t>& input, int runs) {
    for (Case& c : cases) {
        c.pair->Encode(input, c.packet);
        if (c.pair->Decode() != input.size()) {
            fprintf(stderr, "call_cost: round trip failed: table %zu v%d P=%zu\n", c.table, c.version, c.packet);
            return false;
        }
    }
    for (int run = 0; run < runs; ++run) {
        for (size_t turn = 0; turn < cases.size(); ++turn) {
            Case& c = cases[(turn + size_t(run)) % cases.size()];
            auto start = Clock::now();
            const size_t calls = c.pair->Encode(input, c.packet);
            c.compress.push_back(NsPerCall(start, calls));
            start = Clock::now();
            if (c.pair->Decode() != input.size()) return false;
            c.expand.push_back(NsPerCall(start, calls));
        }
    }
    return true;
}

// Least squares line through (P, ns per call): {fixed ns, ns per byte}.
std::pair<double, double> FitLine(const std::vector<std::pair<double, double>>& points) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = double(points.size());
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return {(sy - slope * sx) / n, slope};
}

// The median time of one cpuid instruction (leaf 7, the one that reports
// BMI2 and AVX2), in ns; 0 off x86.
double CpuidNs() {
#if defined(__x86_64__) || defined(__i386__)
    constexpr int kRepeats = 20000;
    std::vector<double> samples;
    unsigned sink = 0;
    for (int run = 0; run < 7; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < kRepeats; ++i) {
            unsigned a = 0, b = 0, c = 0, d = 0;
            __cpuid_count(7, 0, a, b, c, d);
            sink += b;
        }
        samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kRepeats);
    }
    if (sink == 1) printf(" ");  // keeps the loop
    return Median(samples);
#else
    return 0;
#endif
}

struct Table {
    std::string name;
    const ReducerProcs* procs;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    std::ifstream in(options.file, std::ios::binary);
    if (!in) Usage("cannot read " + options.file);
    std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (input.size() > options.maxBytes) input.resize(options.maxBytes);
    if (input.empty()) Usage(options.file + " is empty");

    std::vector<Table> tables = {{"linked core", nuvreduc_core_procs()}};
    nuvreduc::Status status;
    std::unique_ptr<nuvreduc::host::LoadedModule> module;
    if (!options.module.empty()) module = nuvreduc::host::LoadedModule::Open(options.module, &status);
    if (module) tables.push_back({"module file", &module->reducer()});
    else fprintf(stderr, "call_cost: no module file: %s\n", status.message().c_str());

    printf("Input: %s, first %zu bytes, in messages of P bytes, one Compress per message; %d timed runs, "
           "median; the cases take turns within each run.\n\n",
           std::filesystem::path(options.file).filename().string().c_str(), input.size(), options.runs);
    printf("### Time per call (ns)\n\n| table | version | call |");
    for (const size_t p : kPacketSizes) printf(" P=%zu |", p);
    printf(" fixed ns | ns/byte |");
    for (const size_t p : kReportedSizes) printf(" fixed share P=%zu |", p);
    printf("\n|---|---|---|");
    for (size_t k = 0; k < std::size(kPacketSizes) + 2 + std::size(kReportedSizes); ++k) printf("---:|");
    printf("\n");

    std::vector<Case> cases;
    for (size_t t = 0; t < tables.size(); ++t) {
        for (const int32_t version : {REDUCER_V1, REDUCER_V2}) {
            for (const size_t packet : kPacketSizes) {
                cases.push_back({t, version, packet, std::make_unique<StreamPair>(*tables[t].procs, version, packet),
                                 {}, {}});
            }
        }
    }
    if (!TimeCases(cases, input, options.runs)) return 1;

    double compressAt64 = 0;
    for (size_t t = 0; t < tables.size(); ++t) {
        const Table& table = tables[t];
        for (const int32_t version : {REDUCER_V1, REDUCER_V2}) {
            std::vector<CallTimes> times(std::size(kPacketSizes));
            for (const Case& c : cases) {
                if (c.table != t || c.version != version) continue;
                const size_t k = size_t(std::find(std::begin(kPacketSizes), std::end(kPacketSizes), c.packet) -
                                        std::begin(kPacketSizes));
                times[k] = {Median(c.compress), Median(c.expand)};
            }
            for (const bool compress : {true, false}) {
                auto ns = [&](size_t k) { return compress ? times[k].compressNs : times[k].expandNs; };
                std::vector<std::pair<double, double>> points;
                for (size_t k = 0; k < std::size(kPacketSizes); ++k) {
                    if (std::find(std::begin(kFittedSizes), std::end(kFittedSizes), kPacketSizes[k]) !=
                        std::end(kFittedSizes))
                        points.emplace_back(double(kPacketSizes[k]), ns(k));
                }
                const auto [fixed, perByte] = FitLine(points);
                printf("| %s | v%d | %s |", table.name.c_str(), version, compress ? "Compress" : "Expand+Take");
                for (size_t k = 0; k < std::size(kPacketSizes); ++k) printf(" %.0f |", ns(k));
                printf(" %.0f | %.2f |", fixed, perByte);
                for (const size_t p : kReportedSizes) {
                    for (size_t k = 0; k < std::size(kPacketSizes); ++k)
                        if (kPacketSizes[k] == p) printf(" %.0f%% |", 100.0 * fixed / ns(k));
                }
                printf("\n");
                if (compress && version == REDUCER_V1 && compressAt64 == 0) compressAt64 = ns(kIndexOf64);
            }
        }
    }
    const double cpuid = CpuidNs();
    printf("\nFixed ns and ns/byte: least squares line through P = 16, 64, 256 and 1024; the fixed share is the "
           "fixed ns over the time of a call at that P.  A negative fixed figure means the per-byte cost is not "
           "constant over P on this input (the line does not fit).\n\n");
    printf("### cpuid\n\none cpuid (leaf 7) takes %.0f ns: %.0f%% of a version 1 Compress call at P = 64 "
           "(linked core, %.0f ns).\n", cpuid, compressAt64 > 0 ? 100.0 * cpuid / compressAt64 : 0.0,
           compressAt64);
    return 0;
}
