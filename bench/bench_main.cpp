// bench_main.cpp - nuvbench, the packet codec comparison
//
// Cuts each input into messages of P bytes, compresses every message as it
// arrives, decodes the packets in order and checks the round trip, for this
// module's two versions and the codecs a user would pick instead, all in one
// process and interleaved.  Prints Markdown tables and the targets section to
// stdout; --csv writes the figures for the chart script.
//
//   nuvbench [options] [file...]
//     --corpus DIR        the Silesia files in DIR (unpacked), in place of files
//     --packets LIST      packet sizes P, default 256,1000,4000,16000
//     --runs N            timed runs after the checked warm-up, default 5
//     --max-bytes N       use only the first N bytes of each file
//     --quick             --runs 3 --max-bytes 2097152
//     --codecs LIST       only these codecs (names as in the tables)
//     --csv FILE          also write the figures as CSV
//     --callgrind-phase encode|decode
//                         run one codec (--codecs) at one P once, with the
//                         callgrind collection switched on around that phase
//     --list-codecs       print the codec names and exit
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "comparison.h"
#include "report.h"
#include "targets.h"

namespace nuvbench {

namespace {

const char* const kSilesiaFiles[] = {"dickens", "mr", "nci", "ooffice", "osdb", "reymont", "x-ray", "xml"};

struct Options {
    ComparisonOptions comparison;
    std::string corpus;
    std::vector<std::string> files;
    size_t maxBytes = 0;
    std::string csv;
    std::string callgrindPhase;
    bool listCodecs = false;
};

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) {
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "nuvbench: " << problem << "\n"
              << "usage: nuvbench [--corpus DIR] [--packets LIST] [--runs N] [--max-bytes N] [--quick]\n"
              << "                [--codecs LIST] [--csv FILE] [--callgrind-phase encode|decode]\n"
              << "                [--list-codecs] [file...]\n";
    exit(2);
}

size_t ParseCount(const std::string& text, const char* what) {
    char* end = nullptr;
    const unsigned long long value = strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') Usage(std::string("bad number for ") + what + ": " + text);
    return static_cast<size_t>(value);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    options.comparison.packetSizes = {256, 1000, 4000, 16000};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--corpus") {
            options.corpus = value();
        } else if (arg == "--packets") {
            options.comparison.packetSizes.clear();
            for (const std::string& p : SplitList(value())) {
                const size_t size = ParseCount(p, "--packets");
                if (size == 0 || size > 65536) Usage("packet sizes run from 1 to 65536 bytes");
                options.comparison.packetSizes.push_back(size);
            }
        } else if (arg == "--runs") {
            options.comparison.runs = static_cast<int>(ParseCount(value(), "--runs"));
        } else if (arg == "--max-bytes") {
            options.maxBytes = ParseCount(value(), "--max-bytes");
        } else if (arg == "--quick") {
            options.comparison.runs = 3;
            options.maxBytes = 2 << 20;
        } else if (arg == "--codecs") {
            options.comparison.codecs = SplitList(value());
        } else if (arg == "--csv") {
            options.csv = value();
        } else if (arg == "--callgrind-phase") {
            options.callgrindPhase = value();
            if (options.callgrindPhase != "encode" && options.callgrindPhase != "decode") {
                Usage("--callgrind-phase takes encode or decode");
            }
        } else if (arg == "--list-codecs") {
            options.listCodecs = true;
        } else if (!arg.empty() && arg[0] == '-') {
            Usage("unknown option " + arg);
        } else {
            options.files.push_back(arg);
        }
    }
    if (!options.corpus.empty()) {
        for (const char* name : kSilesiaFiles) {
            const std::string path = options.corpus + "/" + name;
            if (std::ifstream(path).good()) options.files.push_back(path);
        }
    }
    return options;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadInput(const std::string& path, size_t maxBytes, InputFile& file) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    file.name = BaseName(path);
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (maxBytes != 0 && file.bytes.size() > maxBytes) file.bytes.resize(maxBytes);
    return true;
}

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(colon + 2);
        }
    }
    return "unknown";
}

bool AnyRoundTripFailed(const std::vector<Measurement>& results) {
    for (const Measurement& m : results) {
        if (m.available && !m.roundTripOk) return true;
    }
    return false;
}

int Main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    if (options.listCodecs) {
        for (const auto& codec : MakeCodecs(1000)) {
            std::cout << codec->Name() << (codec->Available() ? "" : " (not built yet)") << "\n";
        }
        return 0;
    }
    if (options.files.empty()) Usage("no input: give files or --corpus DIR");

    std::vector<InputFile> files;
    for (const std::string& path : options.files) {
        InputFile file;
        if (!ReadInput(path, options.maxBytes, file) || file.bytes.empty()) {
            std::cerr << "nuvbench: cannot read " << path << " (or it is empty)\n";
            return 2;
        }
        files.push_back(std::move(file));
    }

    if (!options.callgrindPhase.empty()) {
        if (options.comparison.codecs.size() != 1 || options.comparison.packetSizes.size() != 1) {
            Usage("--callgrind-phase needs exactly one codec and one packet size");
        }
        bool ok = true;
        for (const InputFile& file : files) {
            ok = RunCallgrindPhase(file, options.comparison.packetSizes[0], options.comparison.codecs[0],
                                   options.callgrindPhase, std::cout) && ok;
        }
        return ok ? 0 : 1;
    }

    const std::vector<Measurement> results = RunComparison(files, options.comparison, std::cerr);

    std::cout << "# Packet codec comparison\n\n"
              << "Machine: " << CpuModel() << ", " << std::thread::hardware_concurrency() << " logical cores. "
              << "Single-threaded; " << options.comparison.runs << " timed runs per figure"
              << (options.maxBytes ? ", first " + std::to_string(options.maxBytes) + " bytes of each file" : "")
              << ".\n\n## Figures\n\n";
    WriteMarkdownTables(std::cout, results);
    WriteTargets(std::cout, results);
    WriteClassTargets(std::cout, results);

    if (!options.csv.empty()) {
        std::ofstream csv(options.csv);
        WriteCsv(csv, results);
        if (!csv) {
            std::cerr << "nuvbench: cannot write " << options.csv << "\n";
            return 2;
        }
    }
    if (AnyRoundTripFailed(results)) {
        std::cerr << "nuvbench: a round trip failed (see above)\n";
        return 1;
    }
    return 0;
}

}  // namespace

}  // namespace nuvbench

int main(int argc, char** argv) { return nuvbench::Main(argc, argv); }
