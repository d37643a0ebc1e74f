// info_commands.cpp - list and inspect: what a .nuvr file holds
//
// Both stream their input: the header is checked and shown before any
// packet is read, and memory stays within what the header asks for.
#include <cstdio>
#include <string>

#include "commands.hpp"
#include "file_io.hpp"
#include "nuvreduc/container.hpp"
#include "packet_facts.hpp"
#include "packet_inspector.hpp"
#include "printable.hpp"

namespace nuvreduc::tool {

namespace {

// Prints what compressed files hold at two depths: a summary row for an input, or a row for each
// packet. Both commands open an input, hand ReadContainer callbacks that catch headers or packets
// as they stream past, then print totals from the summary it fills. A failed input is reported and
// clears allOk, and the loop goes on to the next, so the exit status covers the whole run.
// Percentages come from one helper, which gives 0 for an empty whole instead of dividing by it.
double Ratio(uint64_t part, uint64_t whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// tableLog and decoderWindowLog are shown for version 1 alone, so a version 2 header with window
// log 20 reads "v2 windowLog=20 maxPacket=16384".
std::string DescribeParams(const StreamParams& p) {
    std::string text("v");
    text += std::to_string(p.version);
    if (p.version == REDUCER_V1) text += " tableLog=" + std::to_string(p.tableLog);
    text += " windowLog=" + std::to_string(p.windowLog);
    if (p.version == REDUCER_V1) text += " decoderWindowLog=" + std::to_string(p.decoderWindowLog);
    text += " maxPacket=" + std::to_string(p.maxPacket);
    return text;
}

// Opens an input for reading its containers; false after reporting why.
bool OpenForReading(const Options& options, const InputName& name, InputFile* input) {
    // CheckStdin asks the opened input whether it is standard input, so it runs only after a
    // successful open; either failure ends in the same report.
    Status status = input->open(name.path, !options.recursive, name.folder);
    if (status) status = CheckStdin(options, input->isStdin());
    if (!status) ReportError(status);
    return status.ok();
}

// Finishes the row that onPacket began, so each branch must end the line. The facts are printed
// only when the walk succeeds.
void PrintV1Packet(std::span<const uint8_t> packet) {
    container::V1PacketFacts f;
    if (!container::WalkV1Packet(packet, &f)) std::printf("short packet\n");
    else if (f.stored) std::printf("stored  %u bytes\n", f.storedLength);
    else
        std::printf("coded   tokens=%u literals=%u matches=%u (short %u) longest=%u bits=%u%s\n", f.tokens, f.literals,
                    f.matches, f.shortMatches, f.longestMatch, f.bitsUsed, f.bitsMissing ? " (bits missing)" : "");
}

// The packet with index 0 is read as the one carrying the history limit. A packet whose fields do
// not fit together gets a "?" row with the reason, and the reading goes on.
void PrintV2Packet(const container::PacketRecord& record, std::span<const uint8_t> packet) {
    V2PacketFacts f;
    if (Status status = InspectV2Packet(packet, record.index == 0, record.expanded, &f); !status) {
        std::printf("?       %s\n", status.message().c_str());
        return;
    }
    std::printf("%-7s codedCount=%u rawCount=%u bitstream=%u", f.rawCount ? "coded+raw" : "coded", f.codedCount,
                f.rawCount, f.bitstreamBytes);
    if (f.hasPrefix) std::printf(" historyLimit=%u", f.historyLimit);
    if (f.unusedBytes) std::printf(" unused=%u", f.unusedBytes);
    std::printf("\n");
}

}  // namespace

int ListFiles(const Options& options) {
    bool allOk = true;
    const auto inputs = InputsOf(options, container::kSuffix, true);
    std::printf("%8s %12s %14s %8s  %-22s %s\n", "Packets", "Compressed", "Uncompressed", "Ratio", "Check",
                "Filename");
    for (const auto& path : inputs) {
        InputFile input;
        if (!OpenForReading(options, path, &input)) {
            allOk = false;
            continue;
        }
        container::ReadOptions readOptions;
        // Listing needs sizes and the checksum field, not content, which is why this command takes
        // no ReducerProcs.
        readOptions.decode = false;
        std::vector<std::string> members;
        // The descriptions are kept until the read is over, because they belong below a row whose
        // totals are known only then. An input that fails halfway therefore prints no row at all.
        readOptions.onHeader = [&](const container::ContainerHeader& header, uint64_t) {
            members.push_back(DescribeParams(header.params));
        };
        container::ContainerSummary s;
        if (Status status = container::ReadContainer(input, input.name(), {}, readOptions, &s); !status) {
            ReportError(status);
            allOk = false;
            continue;
        }
        char check[40];
        // One container shows its checksum: "XXH64:" and 16 hex digits make 22 characters, exactly
        // the width of the Check column. Several have no single checksum to show, so their count
        // takes its place.
        if (s.members == 1) std::snprintf(check, sizeof check, "XXH64:%016llx", static_cast<unsigned long long>(s.checksum));
        else std::snprintf(check, sizeof check, "%llu containers", static_cast<unsigned long long>(s.members));
        std::printf("%8llu %12llu %14llu %7.2f%%  %-22s %s\n", static_cast<unsigned long long>(s.packets),
                    static_cast<unsigned long long>(s.containerBytes), static_cast<unsigned long long>(s.contentBytes),
                    Ratio(s.containerBytes, s.contentBytes), check, Printable(input.name()).c_str());
        for (const auto& member : members) std::printf("%8s %s\n", "", member.c_str());
    }
    return ExitStatus(allOk);
}

int InspectFiles(const Options& options, const ReducerProcs& procs) {
    bool allOk = true;
    const auto inputs = InputsOf(options, container::kSuffix, true);
    for (const auto& path : inputs) {
        InputFile input;
        if (!OpenForReading(options, path, &input)) {
            allOk = false;
            continue;
        }
        // Carries the version from onHeader to onPacket, which has no header of its own to ask;
        // each new container's header sets it again.
        int32_t version = 0;
        container::ReadOptions readOptions;
        readOptions.procs = &procs;
        // Members count from 0 and are shown from 1: the first gets no label, member 1 prints
        // "(container 2)".
        readOptions.onHeader = [&](const container::ContainerHeader& header, uint64_t member) {
            version = header.params.version;
            std::printf("%s", Printable(input.name()).c_str());
            if (member != 0) std::printf(" (container %llu)", static_cast<unsigned long long>(member + 1));
            std::printf(": %s\n", DescribeParams(header.params).c_str());
            std::printf("%7s %10s %6s %7s %8s  %s\n", "packet", "offset", "bytes", "expands", "ratio", "content");
        };
        readOptions.onPacket = [&](const container::PacketRecord& record, std::span<const uint8_t> packet) {
            std::printf("%7llu %10llu %6u %7llu %7.2f%%  ", static_cast<unsigned long long>(record.index + 1),
                        static_cast<unsigned long long>(record.offset), record.length,
                        static_cast<unsigned long long>(record.expanded), Ratio(record.length, record.expanded));
            if (version == REDUCER_V1) PrintV1Packet(packet);
            else PrintV2Packet(record, packet);
        };
        container::ContainerSummary s;
        if (Status status = container::ReadContainer(input, input.name(), {}, readOptions, &s); !status) {
            // Rows already printed may still sit in the buffer of standard output; flushing puts
            // them ahead of the error message.
            std::fflush(stdout);
            ReportError(status);
            allOk = false;
            continue;
        }
        std::printf("%llu packets, %llu packet bytes, %llu content bytes (%.2f%%)", static_cast<unsigned long long>(s.packets),
                    static_cast<unsigned long long>(s.packetBytes), static_cast<unsigned long long>(s.contentBytes),
                    Ratio(s.containerBytes, s.contentBytes));
        if (s.members == 1) std::printf(", XXH64 %016llx\n", static_cast<unsigned long long>(s.checksum));
        else std::printf(", %llu containers\n", static_cast<unsigned long long>(s.members));
    }
    return ExitStatus(allOk);
}

}  // namespace nuvreduc::tool
