// info_commands.cpp - list and inspect: what a .nuvr file holds
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "file_io.hpp"
#include "nuvreduc/container.hpp"
#include "packet_inspector.hpp"

namespace nuvreduc::tool {

namespace {

double Ratio(uint64_t part, uint64_t whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

std::string DescribeParams(const StreamParams& p) {
    std::string text("v");
    text += std::to_string(p.version);
    if (p.version == REDUCER_V1) text += " tableLog=" + std::to_string(p.tableLog);
    text += " windowLog=" + std::to_string(p.windowLog);
    if (p.version == REDUCER_V1) text += " decoderWindowLog=" + std::to_string(p.decoderWindowLog);
    text += " maxPacket=" + std::to_string(p.maxPacket);
    return text;
}

}  // namespace

void ReportError(const std::string& message) { std::fprintf(stderr, "nuvreduc: %s\n", message.c_str()); }

StreamParams ParamsFromOptions(const Options& options, int32_t version) {
    StreamParams params;
    params.version = version;
    params.windowLog = options.windowLog;
    params.tableLog = version == REDUCER_V1 ? options.tableLog : 0;
    params.maxPacket = options.maxPacket;
    return params;
}

int ListFiles(const Options& options) {
    const auto inputs = options.inputs.empty() ? std::vector<std::string>{"-"} : options.inputs;
    bool allOk = true;
    std::printf("%8s %12s %14s %8s  %-18s %s\n", "Packets", "Compressed", "Uncompressed", "Ratio", "Check",
                "Filename");
    for (const auto& path : inputs) {
        std::string why;
        InputFile input;
        if (!OpenInput(path, &input, &why)) {
            ReportError(why);
            allOk = false;
            continue;
        }
        FdSource source(input.fd);
        container::ReadOptions readOptions;
        readOptions.decode = false;
        container::ContainerSummary s;
        container::ContainerError error;
        if (!container::ReadContainer(source, input.name, {}, readOptions, &s, &error)) {
            ReportError(error.message);
            allOk = false;
            continue;
        }
        std::printf("%8llu %12llu %14llu %7.2f%%  XXH64:%016llx %s\n", static_cast<unsigned long long>(s.packets),
                    static_cast<unsigned long long>(s.containerBytes),
                    static_cast<unsigned long long>(s.contentBytes), Ratio(s.containerBytes, s.contentBytes),
                    static_cast<unsigned long long>(s.checksum), input.name.c_str());
        std::printf("%8s %s\n", "", DescribeParams(s.params).c_str());
    }
    return allOk ? 0 : 1;
}

int InspectFiles(const Options& options, const ReducerProcs& procs) {
    const auto inputs = options.inputs.empty() ? std::vector<std::string>{"-"} : options.inputs;
    bool allOk = true;
    for (const auto& path : inputs) {
        std::string why;
        InputFile input;
        if (!OpenInput(path, &input, &why)) {
            ReportError(why);
            allOk = false;
            continue;
        }
        FdSource source(input.fd);
        int32_t version = 0;
        container::ReadOptions readOptions;
        readOptions.procs = &procs;
        readOptions.onPacket = [&](const container::PacketRecord& record, std::span<const uint8_t> packet) {
            std::printf("%7llu %10llu %6u %7llu %7.2f%%  ", static_cast<unsigned long long>(record.index + 1),
                        static_cast<unsigned long long>(record.offset), record.length,
                        static_cast<unsigned long long>(record.expanded), Ratio(record.length, record.expanded));
            if (version == REDUCER_V1) {
                V1PacketFacts f;
                if (!InspectV1Packet(packet, &f)) std::printf("short packet\n");
                else if (f.stored) std::printf("stored  %u bytes\n", f.storedLength);
                else
                    std::printf("coded   tokens=%u literals=%u matches=%u (short %u) longest=%u bits=%u%s\n", f.tokens,
                                f.literals, f.matches, f.shortMatches, f.longestMatch, f.bitsUsed,
                                f.bitsMissing ? " (bits missing)" : "");
            } else {
                V2PacketFacts f;
                std::string fault;
                if (!InspectV2Packet(packet, record.index == 0, record.expanded, &f, &fault))
                    std::printf("?       %s\n", fault.c_str());
                else {
                    std::printf("%-7s codedCount=%u rawCount=%u bitstream=%u", f.rawCount ? "coded+raw" : "coded",
                                f.codedCount, f.rawCount, f.bitstreamBytes);
                    if (f.hasPrefix) std::printf(" historyLimit=%u", f.historyLimit);
                    if (f.unusedBytes) std::printf(" unused=%u", f.unusedBytes);
                    std::printf("\n");
                }
            }
        };
        // The whole file is read first so that the header can be shown, and
        // the version known, before the packet lines.
        container::ContainerSummary s;
        container::ContainerError error;
        std::vector<uint8_t> all;
        if (!ReadWhole(source, &all, &why)) {
            ReportError(input.name + ": read error: " + why);
            allOk = false;
            continue;
        }
        container::ContainerHeader header;
        container::ContainerErrorCode code{};
        if (!container::DecodeHeader(all, &header, &code, &why)) {
            ReportError(input.name + ": " + why);
            allOk = false;
            continue;
        }
        version = header.params.version;
        std::printf("%s: %s\n", input.name.c_str(), DescribeParams(header.params).c_str());
        std::printf("%7s %10s %6s %7s %8s  %s\n", "packet", "offset", "bytes", "expands", "ratio", "content");
        container::SpanSource memory(all);
        if (!container::ReadContainer(memory, input.name, {}, readOptions, &s, &error)) {
            ReportError(error.message);
            allOk = false;
            continue;
        }
        std::printf("%llu packets, %llu packet bytes, %llu content bytes (%.2f%%), XXH64 %016llx\n",
                    static_cast<unsigned long long>(s.packets), static_cast<unsigned long long>(s.packetBytes),
                    static_cast<unsigned long long>(s.contentBytes), Ratio(s.containerBytes, s.contentBytes),
                    static_cast<unsigned long long>(s.checksum));
    }
    return allOk ? 0 : 1;
}

}  // namespace nuvreduc::tool
