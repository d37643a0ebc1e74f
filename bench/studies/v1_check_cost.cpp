// v1_check_cost.cpp - what the stream decoder's check of version 1 packets
// costs (a packet cut short, or with bytes after its last token)
//
// Over the linked core the decoder's own count of valid bits says whether a
// packet was cut and its end pointer whether bytes follow its last token,
// so the check should cost nothing; over a loaded module file, whose Expand
// result means nothing for version 1, the stream layer walks the tokens
// again before Expand.  The file is cut into packets at the default level
// and expanded, packet by packet, four ways: the module table's Expand and
// TakePending alone (no check) and through a Decoder, over the linked core
// and over the loaded module file, and the walk alone.  Each is the fastest of
// --runs passes, in MB of content per second.
//
// With --way N only the Nth way runs, once (0: none), so that an
// instruction count under callgrind, less that of --way 0, is the way's.
//
//   v1_check_cost [--module PATH] [--runs N] [--max-packet N] [--way N] FILE
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "module_host.h"
#include "nuvreduc/stream.hpp"
#include "reducer1/packet_walk.h"

namespace {

using Clock = std::chrono::steady_clock;
using Packets = std::vector<std::vector<uint8_t>>;

struct Options {
    std::string file;
    std::string module;
    int runs = 7;
    uint32_t maxPacket = 0;
    int way = -1;  // --way N: only way N (1 ..), once, for an instruction count; 0: none
};

[[noreturn]] void Fail(const std::string& problem) {
    fprintf(stderr, "v1_check_cost: %s\nusage: v1_check_cost [--module PATH] [--runs N] [--max-packet N] [--way N] FILE\n",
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
            if (i + 1 >= argc) Fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--module") options.module = value();
        else if (arg == "--runs") options.runs = atoi(value().c_str());
        else if (arg == "--max-packet") options.maxPacket = static_cast<uint32_t>(strtoul(value().c_str(), nullptr, 10));
        else if (arg == "--way") options.way = atoi(value().c_str());
        else if (!arg.empty() && arg[0] == '-') Fail("unknown option " + arg);
        else options.file = arg;
    }
    if (options.file.empty() || options.module.empty()) Fail("no input file or no module file");
    if (options.runs < 1) Fail("--runs must be positive");
    return options;
}

// The fastest of `runs` passes of `pass`, in seconds.
double Fastest(int runs, const std::function<void()>& pass) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        pass();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void ExpandThroughDecoder(const nuvreduc::StreamParams& params, const ReducerProcs& procs, const Packets& packets) {
    nuvreduc::Status status;
    auto decoder = nuvreduc::Decoder::Create(params, procs, &status);
    if (!decoder) Fail(status.message());
    for (const auto& packet : packets)
        if (status = decoder->expand(packet, [](std::span<const uint8_t>) { return true; }); !status)
            Fail(status.message());
}

void ExpandThroughTable(const nuvreduc::StreamParams& params, const ReducerProcs& procs, const Packets& packets) {
    std::vector<uint8_t> block(procs.QueryDecoderSize(REDUCER_V1, params.decoderWindowLog));
    RingWindow window{};
    procs.InitDecoder(REDUCER_V1, &window, params.decoderWindowLog, block.data(), 0);
    for (const auto& packet : packets) {
        procs.Expand(REDUCER_V1, packet.data(), static_cast<uint32_t>(packet.size()), &window);
        uint8_t* start[2];
        uint32_t length[2];
        procs.TakePending(&window, start, length);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    std::ifstream in(options.file, std::ios::binary);
    const std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.empty()) Fail("cannot read " + options.file);

    nuvreduc::Status status;
    auto module = nuvreduc::host::LoadedModule::Open(options.module, &status);
    if (!module) Fail(status.message());
    nuvreduc::StreamParams wanted;
    wanted.version = REDUCER_V1;
    wanted.maxPacket = options.maxPacket;
    auto encoder = nuvreduc::Encoder::Create(wanted, &status);
    if (!encoder) Fail(status.message());
    const nuvreduc::StreamParams params = encoder->params();
    Packets packets;
    if (status = encoder->encode(content, &packets); !status) Fail(status.message());

    const double mb = static_cast<double>(content.size()) / 1e6;
    const ReducerProcs& loaded = module->reducer();
    uint64_t walked = 0;  // printed, so that the walk's result stays in use
    struct Way {
        const char* name;
        std::function<void()> pass;
    } ways[] = {
        {"linked core: Expand + TakePending, no check",
         [&] { ExpandThroughTable(params, nuvreduc::CoreProcs(), packets); }},
        {"linked core: Decoder, checked", [&] { ExpandThroughDecoder(params, nuvreduc::CoreProcs(), packets); }},
        {"module file: Expand + TakePending, no check", [&] { ExpandThroughTable(params, loaded, packets); }},
        {"module file: Decoder, checked by the walk", [&] { ExpandThroughDecoder(params, loaded, packets); }},
        {"the token walk alone", [&] {
             nuvreduc::v1::PacketFacts facts;
             for (const auto& packet : packets) {
                 nuvreduc::v1::WalkPacket(packet.data(), packet.size(), &facts);
                 walked += facts.bytesUsed;
             }
         }},
    };
    if (options.way >= 0) {  // under callgrind: the count less that of --way 0 is the way's
        if (options.way >= 1 && options.way <= static_cast<int>(std::size(ways))) ways[options.way - 1].pass();
        printf("%llu\n", static_cast<unsigned long long>(walked));
        return 0;
    }
    const std::string name = std::filesystem::path(options.file).filename().string();
    printf("%s: %zu bytes in %zu packets (maxPacket %u, level %u), fastest of %d runs\n\n", name.c_str(),
           content.size(), packets.size(), params.maxPacket, params.level, options.runs);
    printf("| way | MB/s |\n|---|---|\n");
    for (const Way& way : ways) printf("| %s | %.0f |\n", way.name, mb / Fastest(options.runs, way.pass));
    if (walked == 0) printf("\n(the walk found no packet bytes)\n");
    return 0;
}
