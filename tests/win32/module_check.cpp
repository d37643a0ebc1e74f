// module_check.cpp - the module file checked through its binary interface,
// the same program on every platform the module is built for
//
//   nuvreduc_module_check [--module PATH] [--sample PATH]
//                         [--write-packets FILE] [--compare-packets FILE]
//
// Loads the module file through the host layer (LoadLibrary on Windows,
// dlopen on Linux; on Windows by the bare name NUVREDUC.dll, found beside
// the program) and checks the link, the information record, the sizing
// table, the records that initialisation fills in, the worked packets of
// both versions, round trips over the fixed cases of packet_cases.h and the
// committed digests of tests/golden (whose sample input --sample names).
// --write-packets stores the packets of those cases; --compare-packets
// checks them byte for byte against a file that another build wrote.  Plain
// checks with a count (GoogleTest is not available for every target): the
// last line says "N passed, M failed" and the exit status is 1 on failure.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "golden_runner.h"
#include "module_host.h"
#include "nuvreduc.h"
#include "packet_cases.h"
#include "packet_file.h"
#include "stream_runner.h"

namespace nuvreduc::crosscheck {
namespace {

using Bytes = std::vector<uint8_t>;

#if defined(_WIN32)
constexpr const char* kDefaultModule = "NUVREDUC.dll";
#elif defined(NUVREDUC_MODULE_PATH)
constexpr const char* kDefaultModule = NUVREDUC_MODULE_PATH;
#else
constexpr const char* kDefaultModule = "NUVREDUC.so";
#endif
#ifndef NUVREDUC_SAMPLE_PATH
#define NUVREDUC_SAMPLE_PATH "samples/sample.txt"
#endif

// Counts results instead of stopping at a failure, so the remaining checks still run. A passing
// check prints nothing; Finish turns the counts into the exit status.
class Report {
public:
    void Check(bool ok, const std::string& what) {
        if (ok) {
            ++passed_;
        } else {
            ++failed_;
            std::printf("FAIL: %s\n", what.c_str());
        }
    }
    void CheckBytes(const Bytes& actual, const Bytes& expected, const std::string& what) {
        if (actual == expected) return Check(true, what);
        Check(false, what + "\n  got      " + HexDump(actual) + "\n  expected " + HexDump(expected));
    }
    int failed() const { return failed_; }
    int Finish() const {
        std::printf("%d passed, %d failed\n", passed_, failed_);
        return failed_ == 0 ? 0 : 1;
    }

private:
    // Shows at most 48 bytes and then the full length, so two long buffers that differ further on
    // can print the same bytes.
    static std::string HexDump(const Bytes& bytes) {
        std::string text;
        char hex[4];
        for (size_t i = 0; i < bytes.size() && i < 48; ++i) {
            std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
            text += hex;
        }
        if (bytes.size() > 48) text += "... ";
        return text + "(" + std::to_string(bytes.size()) + " bytes)";
    }

    int passed_ = 0;
    int failed_ = 0;
};

Bytes Repeat(const std::string& unit, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// A zero-filled state block at a fixed address.
struct Block {
    // The empty parentheses zero the storage, which the packet checks rely on: a match may reach
    // back before the first byte written. A size of 0, the answer of the size queries for refused
    // parameters, still allocates one byte so that data() points at real storage.
    explicit Block(uint32_t bytes) : storage(new uint8_t[bytes ? bytes : 1]()) {}
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* data() { return storage.get(); }
};

// ---------------------------------------------------------------- link

void CheckLink(Report& r, const host::LoadedModule& module) {
    // This link belongs to the module in use. It supplies the procedure table, while Load and
    // Unload are tried on a second link.
    const ModuleLink& link = module.link();
    r.Check(link.procCount == MODULE_PROC_COUNT, "Load hands out 5 procedures");
    r.Check(link.moduleData != nullptr, "Load hands out the module's data word");

    // A second link, every byte preset, shows which fields Load and Unload
    // write: in the i386 layout a stray write lands in a neighbouring field.
    ModuleLink fresh;
    std::memset(&fresh, 0x5A, sizeof fresh);
    // Set before the snapshot below, because Load is to receive a link with real host services;
    // the 0x5A pattern would be a wild pointer here.
    fresh.hostServices = const_cast<HostServices*>(&host::TheHostServices());
    ModuleLink untouched;
    std::memcpy(&untouched, &fresh, sizeof fresh);  // padding included
    r.Check(link.procTable->Load(&fresh) == 0, "Load returns 0");
    r.Check(fresh.procCount == MODULE_PROC_COUNT && fresh.procTable == link.procTable &&
                fresh.moduleData == link.moduleData,
            "Load fills procCount, procTable and moduleData");
    // Splits the link around the fields Load may change: the bytes before procCount, those between
    // its end and procTable, reserved1, and the hostServices pointer. Whatever lies between
    // procCount and procTable, padding included, must still hold 0x5A.
    const auto* after = reinterpret_cast<const uint8_t*>(&fresh);
    const auto* before = reinterpret_cast<const uint8_t*>(&untouched);
    const size_t countEnd = offsetof(ModuleLink, procCount) + sizeof(uint16_t);
    r.Check(std::memcmp(after, before, offsetof(ModuleLink, procCount)) == 0 &&
                std::memcmp(after + countEnd, before + countEnd, offsetof(ModuleLink, procTable) - countEnd) == 0 &&
                std::memcmp(&fresh.reserved1, &untouched.reserved1, sizeof fresh.reserved1) == 0 &&
                fresh.hostServices == untouched.hostServices,
            "Load writes no other byte of the link");
    // Taken after Load, so the comparison below isolates what Unload does. Copied with memcpy
    // since memcmp also looks at padding, which a plain assignment need not preserve.
    ModuleLink expected;
    std::memcpy(&expected, &fresh, sizeof fresh);
    r.Check(link.procTable->Unload(nullptr, &fresh) == 0, "Unload returns 0");
    expected.procCount = 0;
    expected.procTable = nullptr;
    expected.moduleData = nullptr;
    r.Check(std::memcmp(&fresh, &expected, sizeof fresh) == 0, "Unload clears the three link fields and nothing else");

    // The host layer has already opened the module, so this is a further Open; it has to give the
    // address the host holds, not a new table.
    const ReducerProcs* table = nullptr;
    r.Check(link.procTable->Open(nullptr, &table) == 0 && table == &module.reducer(),
            "Open hands out the same reducer table again");
    r.Check(link.procTable->Close(nullptr) == 0, "Close returns 0");
}

// ---------------------------------------------------------------- information record

void CheckInformationRecord(Report& r, const host::LoadedModule& module) {
    const ModuleInfo& info = module.info();
    r.Check(info.infoLength[0] == 36 && info.infoLength[1] == 0, "infoLength is 36, little-endian");
    r.Check(info.moduleClass == MODULE_INFO_CLASS, "moduleClass is 9");
    r.Check(info.versionLow == 1 && info.versionHigh == 2, "the module serves versions 1 to 2");

    const QueryInfoFn query = module.procedures().QueryInfo;
    r.Check(query(nullptr, nullptr) == ERR_NULL_POINTER, "QueryInfo without a request returns 1011");

    struct Case {
        const char* what;
        uint16_t bufferLength;
        bool withBuffer;
        int32_t result;
        uint16_t lengthAfter;
        bool writes;
    };
    // The cases fix the order of the tests inside QueryInfo: length before pointer. Without a
    // buffer, length 0 gives ERR_BUFFER_TOO_SMALL and length 36 gives ERR_NULL_POINTER. In each
    // row bufferLength comes back as 36, the size needed, even when 35 or 100 was passed in.
    static constexpr Case kCases[] = {
        {"a 35-byte buffer", 35, true, ERR_BUFFER_TOO_SMALL, 36, false},
        {"a short request without a buffer", 0, false, ERR_BUFFER_TOO_SMALL, 36, false},
        {"a 36-byte request without a buffer", 36, false, ERR_NULL_POINTER, 36, false},
        {"a 36-byte buffer", 36, true, 0, 36, true},
        {"a 100-byte buffer", 100, true, 0, 36, true},
    };
    for (const Case& c : kCases) {
        // 0xEE marks bytes the module has not written. The array is as long as the largest
        // request, so a write past the 36-byte record shows too.
        uint8_t buffer[100];
        std::memset(buffer, 0xEE, sizeof buffer);
        InfoRequest request{c.withBuffer ? reinterpret_cast<ModuleInfo*>(buffer) : nullptr, c.bufferLength};
        const int32_t result = query(nullptr, &request);
        r.Check(result == c.result && request.bufferLength == c.lengthAfter,
                std::string("QueryInfo with ") + c.what + ": result " + std::to_string(result) + ", length " +
                    std::to_string(request.bufferLength));
        // Starts as the untouched pattern; a successful call changes just five bytes. Byte 2 stays
        // 0xEE, as do bytes 6 to 99, and after a refused call the whole array must be unchanged.
        Bytes expected(sizeof buffer, 0xEE);
        if (c.writes) {
            expected[0] = 36;
            expected[1] = 0;
            expected[3] = 9;
            expected[4] = 1;
            expected[5] = 2;
        }
        r.CheckBytes(Bytes(buffer, buffer + sizeof buffer), expected,
                     std::string("QueryInfo with ") + c.what + " writes bytes 0, 1, 3, 4 and 5 alone");
    }
}

// ---------------------------------------------------------------- sizing

void CheckSizing(Report& r, const ReducerProcs& procs) {
    struct Row {
        bool encoder;
        int32_t version;
        uint32_t a, b;
        uint32_t expected;
    };
    // Version 1 encoder sizes are the ring plus 8 bytes per table entry plus 64: with a = 10
    // (tableLog) and b = 12 (windowLog) that is 4096 + 8192 + 64 = 12352. An expected 0 means
    // refused parameters, as for tableLog 9 and 16 next to the accepted 10 and 15. Version 257
    // (0x101) must act as 1 and windowLog 0x10A as 10, so bits above the low byte do not count.
    // Version 2 ignores b: 0 and 77 both give 6672.
    static constexpr Row kRows[] = {
        {true, 1, 12, 14, (1u << 14) + 8 * (1u << 12) + 64},
        {true, 1, 10, 12, 12352},
        {true, 1, 9, 14, 0},
        {true, 1, 16, 12, 0},
        {true, 1, 15, 20, (1u << 20) + (1u << 18) + 64},
        {false, 1, 15, 0, 1u << 15},
        {false, 1, 16, 0, 0},
        {false, 1, 0x10A, 0, 1024},
        {true, 2, 12, 0, 6672},
        {true, 2, 12, 77, 6672},
        {false, 2, 12, 0, 6672},
        {true, 3, 12, 14, 0},
        {false, 3, 12, 0, 0},
        {true, 257, 12, 14, (1u << 14) + 8 * (1u << 12) + 64},
    };
    for (const Row& row : kRows) {
        const uint32_t got = row.encoder ? procs.QueryEncoderSize(row.version, row.a, row.b)
                                         : procs.QueryDecoderSize(row.version, row.a);
        r.Check(got == row.expected, std::string(row.encoder ? "QueryEncoderSize(" : "QueryDecoderSize(") +
                                         std::to_string(row.version) + ", " + std::to_string(row.a) +
                                         (row.encoder ? ", " + std::to_string(row.b) : "") + ") is " +
                                         std::to_string(got) + ", expected " + std::to_string(row.expected));
    }
}

// ---------------------------------------------------------------- initialisation

void CheckInitialisation(Report& r, const ReducerProcs& procs) {
    struct Row {
        const char* what;
        bool encoder;
        int32_t version;
        uint32_t a, b, maxPacket;
        uint32_t baseOffset, size, limitPos;
    };
    // For the encoders the expected limitPos follows maxPacket until the ring caps it. Version 1:
    // 3 * 1000 = 3000 fits a ring of 4096, while 3 * 2000 = 6000 is cut to 4096. Version 2: 3 *
    // 2000 = 6000 at windowLog 14, 5 * 2000 = 10000 at windowLog 16, and 2048, half the ring, for
    // maxPacket 4000 at windowLog 12. The version 1 decoder starts at half its ring, 512 of 1024,
    // and the version 2 decoder at 0.
    static constexpr Row kRows[] = {
        {"version 1 decoder, windowLog 10", false, 1, 10, 0, 0, 0, 1024, 512},
        {"version 1 encoder, windowLog 12, maxPacket 1000", true, 1, 12, 12, 1000, 0, 4096, 3000},
        {"version 1 encoder, windowLog 12, maxPacket 2000", true, 1, 12, 12, 2000, 0, 4096, 4096},
        {"version 2 encoder, windowLog 14, maxPacket 2000", true, 2, 14, 0, 2000, 16, 16384, 6000},
        {"version 2 encoder, windowLog 16, maxPacket 2000", true, 2, 16, 0, 2000, 16, 65536, 10000},
        {"version 2 encoder, windowLog 12, maxPacket 4000", true, 2, 12, 0, 4000, 16, 4096, 2048},
        {"version 2 decoder, windowLog 14", false, 2, 14, 0, 0, 16, 16384, 0},
    };
    for (const Row& row : kRows) {
        const uint32_t bytes = row.encoder ? procs.QueryEncoderSize(row.version, row.a, row.b)
                                           : procs.QueryDecoderSize(row.version, row.a);
        Block block(bytes);
        RingWindow w;
        // A nonzero fill makes a field that initialisation leaves alone fail the check; a zeroed
        // window would hide a missing store to readPos or writePos.
        std::memset(&w, 0x77, sizeof w);
        if (row.encoder)
            procs.InitEncoder(row.version, &w, row.a, row.b, block.data(), row.maxPacket);
        else
            procs.InitDecoder(row.version, &w, row.a, block.data(), 0);
        r.Check(w.base == block.data() + row.baseOffset && w.size == row.size && w.mask == row.size - 1 &&
                    w.readPos == 0 && w.writePos == 0 && w.limitPos == row.limitPos,
                std::string("RingWindow after initialising a ") + row.what + ": size " + std::to_string(w.size) +
                    ", limitPos " + std::to_string(w.limitPos));
    }
}

// ---------------------------------------------------------------- worked packets

struct OneCall {
    Bytes packet;
    uint32_t consumed = 0;
    uint32_t result = 0;
};

// Runs one Compress on a new encoder, so no earlier stream state affects the packet and it can be
// compared with fixed bytes. The input has to fit the ring.
OneCall CompressOnce(const ReducerProcs& procs, int32_t version, uint32_t a, uint32_t b, uint32_t maxPacket,
                     uint16_t capacity, const Bytes& input) {
    Block block(procs.QueryEncoderSize(version, a, b));
    RingWindow w{};
    procs.InitEncoder(version, &w, a, b, block.data(), maxPacket);
    // writePos counts on without wrapping and the mask picks the slot, so after the loop writePos
    // - readPos is the number of bytes pending.
    for (uint8_t byte : input) w.base[w.writePos++ & w.mask] = byte;
    Bytes buffer(capacity, 0);
    PacketBuffer packet{{0, 0, 0}, buffer.data(), capacity, 0};
    OneCall call;
    call.result = procs.Compress(version, &w, &packet);
    call.consumed = w.readPos;
    // Limits the copy to the capacity, so a reported length beyond the buffer cannot make this
    // read past its end.
    call.packet.assign(buffer.begin(), buffer.begin() + (packet.length <= capacity ? packet.length : capacity));
    return call;
}

Bytes ExpandOnce(const ReducerProcs& procs, int32_t version, uint32_t windowLog, const Bytes& packet) {
    Block block(procs.QueryDecoderSize(version, windowLog));
    RingWindow w{};
    procs.InitDecoder(version, &w, windowLog, block.data(), 0);
    procs.Expand(version, packet.data(), static_cast<uint32_t>(packet.size()), &w);
    Bytes out;
    uint8_t* start[2] = {};
    uint32_t length[2] = {};
    // Pending bytes that cross the end of the ring come as two spans, joined here in order. The
    // loop also stops at 2, the size of the arrays, whatever count is returned.
    const uint32_t spans = procs.TakePending(&w, start, length);
    for (uint32_t i = 0; i < spans && i < 2; ++i) out.insert(out.end(), start[i], start[i] + length[i]);
    return out;
}

void CheckVersion1Packets(Report& r, const ReducerProcs& procs) {
    struct Decoded {
        const char* what;
        Bytes packet;
        Bytes output;
    };
    // The first two bytes are a little-endian word. For a stored packet it is the complement of
    // the byte count: FD FF is 0xFFFD, ~2 in 16 bits, followed by the two bytes of "hi", and FF FF
    // is ~0 for the empty one. A word of 0 means no tokens. The row of ten zeros holds because
    // ExpandOnce starts from a zeroed ring.
    const Decoded decoded[] = {
        {"literals and a match", {0x04, 0x00, 0xC2, 0x88, 0x19, 0x3B, 0x03}, Text("abcabcabcabc")},
        {"a stored packet", {0xFD, 0xFF, 0x68, 0x69}, Text("hi")},
        {"a short match and lengthRaw13",
         {0x04, 0x00, 0xF0, 0xE4, 0x05, 0xFE, 0xFF, 0xCF, 0x12, 0x00},
         Repeat("xy", 152)},
        {"matches reaching before the stream", {0x04, 0x00, 0x00, 0x16, 0x16, 0x16, 0x00}, Bytes(10, 0)},
        {"no tokens", {0x00, 0x00}, {}},
        {"an empty stored packet", {0xFF, 0xFF}, {}},
    };
    for (const Decoded& d : decoded)
        r.CheckBytes(ExpandOnce(procs, REDUCER_V1, 14, d.packet), d.output, std::string("v1 Expand: ") + d.what);

    // Fresh block, tableLog 12, windowLog 14, maxPacket 2000.
    struct Encoded {
        const char* what;
        Bytes input;
        Bytes packet;
    };
    // The encoder need not choose the tokens of the table above: its packet for abcabcabcabc has 9
    // bytes, while the 7-byte packet there expands to the same text. The single byte is stored,
    // with FE FF (~1) in front.
    const Encoded encoded[] = {
        {"nothing pending", {}, {0x00, 0x00}},
        {"one byte, stored", {0x61}, {0xFE, 0xFF, 0x61}},
        {"abcabcabcabc", Text("abcabcabcabc"), {0x06, 0x00, 0xC2, 0x88, 0x19, 0x5B, 0x58, 0x58, 0x00}},
    };
    for (const Encoded& e : encoded) {
        const OneCall call = CompressOnce(procs, REDUCER_V1, 12, 14, 2000, 2000, e.input);
        r.CheckBytes(call.packet, e.packet, std::string("v1 Compress: ") + e.what);
        r.Check(call.consumed == e.input.size(), std::string("v1 Compress: ") + e.what + " consumes all input");
        r.CheckBytes(ExpandOnce(procs, REDUCER_V1, 14, call.packet), e.input,
                     std::string("v1 Expand of the packet for ") + e.what);
    }
}

void CheckVersion2Packets(Report& r, const ReducerProcs& procs) {
    // Fresh block, windowLog 12, maxPacket 600 (historyLimit 2290, the
    // prefix F2 08 00 00), capacity 64.  `written` is the packet up to its
    // last field; `length` adds the bytes that no field covers.
    struct Encoded {
        const char* what;
        Bytes input;
        Bytes written;
        size_t length;
    };
    // The count of coded bytes follows the prefix, low byte first: 300 is 0x012C, stored as 2C 01.
    // In each row length is two more than the bytes written, such as 12 for 10 and 16 for 14.
    const Encoded encoded[] = {
        {"eight zero bytes", Bytes(8, 0), {0xF2, 0x08, 0x00, 0x00, 0x08, 0x00, 0xF0, 0x01, 0x00, 0x00}, 12},
        {"one byte 0x61", {0x61}, {0xF2, 0x08, 0x00, 0x00, 0x01, 0x00, 0x0E, 0x01, 0x00, 0x00}, 12},
        {"300 zero bytes",
         Bytes(300, 0),
         {0xF2, 0x08, 0x00, 0x00, 0x2C, 0x01, 0xF0, 0xFF, 0xFF, 0x95, 0x00, 0x00, 0x00, 0x00},
         16},
        {"nothing pending", {}, {0xF2, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 10},
    };
    for (const Encoded& e : encoded) {
        const OneCall call = CompressOnce(procs, REDUCER_V2, 12, 0, 600, 64, e.input);
        const std::string what = std::string("v2 Compress: ") + e.what;
        r.Check(call.packet.size() == e.length,
                what + ": length " + std::to_string(call.packet.size()) + ", expected " + std::to_string(e.length));
        // A packet shorter than expected is compared as far as it goes and then fails by its size,
        // without an iterator past the end.
        const size_t covered = std::min(call.packet.size(), e.written.size());
        r.CheckBytes(Bytes(call.packet.begin(), call.packet.begin() + covered), e.written, what);
        r.Check(call.result == e.input.size() && call.consumed == e.input.size(),
                what + ": result " + std::to_string(call.result) + " and readPos " + std::to_string(call.consumed));
        r.CheckBytes(ExpandOnce(procs, REDUCER_V2, 12, call.packet), e.input,
                     std::string("v2 Expand of the packet for ") + e.what);
    }
}

// ---------------------------------------------------------------- round trips

std::vector<PacketCase> RunRoundTrips(Report& r, const ReducerProcs& procs) {
    // Runs 7 inputs through 10 parameter sets, 70 cases with two checks each, named like
    // v1-t12-w14/empty. The packets are kept even when a check fails, because the case list also
    // feeds the file written or compared at the end.
    std::vector<PacketCase> cases;
    size_t inputBytes = 0, packetBytes = 0;
    for (const NamedInput& input : PacketInputs()) {
        for (const StreamParams& params : kStreamParams) {
            const std::string name = std::string(params.name) + "/" + input.name;
            StreamResult stream = RunStream(procs, params, input.bytes);
            r.Check(stream.error.empty(), "round trip " + name + ": " + stream.error);
            r.Check(stream.output == input.bytes, "round trip " + name + " restores its " +
                                                      std::to_string(input.bytes.size()) + " bytes (got " +
                                                      std::to_string(stream.output.size()) + ")");
            inputBytes += input.bytes.size();
            // Summed before the packets are moved into the case list; afterwards stream.packets
            // can no longer be relied on to hold them.
            for (const Packet& p : stream.packets) packetBytes += p.bytes.size();
            cases.push_back({name, std::move(stream.packets)});
        }
    }
    std::printf("round trips: %zu cases, %zu input bytes in %zu packet bytes\n", cases.size(), inputBytes,
                packetBytes);
    return cases;
}

// Matches cases by name, so the order in the file does not matter; if a name occurs twice there,
// the last one is used. A file that cannot be read counts as one failure and ends the comparison.
void ComparePacketFile(Report& r, const std::vector<PacketCase>& mine, const std::string& path) {
    std::vector<PacketCase> theirs;
    std::string error;
    if (!ReadPacketFile(path, &theirs, &error)) return r.Check(false, error);
    size_t compared = 0;
    for (const PacketCase& c : mine) {
        const PacketCase* other = nullptr;
        for (const PacketCase& t : theirs)
            if (t.name == c.name) other = &t;
        if (other == nullptr) {
            r.Check(false, "case " + c.name + " is missing from " + path);
            continue;
        }
        const std::string difference = FirstDifference(c, *other);
        r.Check(difference.empty(), "case " + c.name + " differs from " + path + ": " + difference);
        for (const Packet& p : c.packets) compared += p.bytes.size();
    }
    // Catches cases present only in the file, which the loop over this run's cases cannot see.
    r.Check(theirs.size() == mine.size(), path + " holds " + std::to_string(theirs.size()) + " cases, expected " +
                                              std::to_string(mine.size()));
    std::printf("compared %zu cases (%zu packet bytes) with %s\n", mine.size(), compared, path.c_str());
}

// ---------------------------------------------------------------- golden digests

void CheckGoldenDigests(Report& r, const ReducerProcs& procs, const std::string& samplePath) {
    std::string error;
    const std::vector<golden::Input> inputs = golden::Inputs(samplePath, &error);
    // An empty input list has to count as a failure: otherwise the loops below would run zero
    // times and the step would pass without comparing a digest.
    if (inputs.empty()) return r.Check(false, error);
    size_t cases = 0;
    for (const golden::Stream& stream : golden::Streams()) {
        for (const golden::Input& input : inputs) {
            const std::string name = golden::CaseName(stream, input.name);
            const std::string mismatch = golden::Compare(name, golden::RunCase(procs, stream, input.bytes));
            r.Check(mismatch.empty(), "golden digest " + mismatch);
            ++cases;
        }
    }
    std::printf("golden digests: %zu cases\n", cases);
}

// ---------------------------------------------------------------- a second, relocated image

// A copy of the module file under another name is mapped a second time.
// Both copies ask for the same base address, so on Windows at least one of
// them is relocated: the pointers in its procedure tables are correct only
// if the image's base relocations are.
void CheckSecondImage(Report& r, const host::LoadedModule& first) {
    namespace fs = std::filesystem;
    std::error_code failure;
    // A bare file name has no parent directory, so the path is made absolute before the copy is
    // placed beside the original.
    const fs::path original = fs::absolute(first.path(), failure);
    const fs::path copy = original.parent_path() / ("NUVREDUC-copy" + original.extension().string());
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing, failure);
    if (failure) return r.Check(false, "cannot copy the module file to " + copy.string() + ": " + failure.message());
    Status status;
    {
        // The enclosing braces destroy second before the copy is removed, since Windows does not
        // delete a file that is still mapped as an image.
        const std::unique_ptr<host::LoadedModule> second = host::LoadedModule::Open(copy.string(), &status);
        r.Check(second != nullptr, "the copy loads: " + status.message());
        if (second != nullptr) {
            // Every address in the copy's tables moves by the same amount:
            // none of them still points into the first image.
            const auto address = [](auto pointer) { return reinterpret_cast<uintptr_t>(pointer); };
            const ModuleProcs& a = first.procedures();
            const ModuleProcs& b = second->procedures();
            const ReducerProcs& x = first.reducer();
            const ReducerProcs& y = second->reducer();
            // The arithmetic is unsigned, so a copy mapped below the first image gives a wrapped
            // difference that still compares equal. With images at 0x10000000 and 0x20000000 the
            // shift is 0x10000000; an entry in the copy that still holds the first image's address
            // gives 0 and fails.
            const uintptr_t shift = address(&b) - address(&a);
            const uintptr_t shifts[] = {
                address(b.Load) - address(a.Load),
                address(b.Unload) - address(a.Unload),
                address(b.Open) - address(a.Open),
                address(b.Close) - address(a.Close),
                address(b.QueryInfo) - address(a.QueryInfo),
                address(&y) - address(&x),
                address(y.QueryEncoderSize) - address(x.QueryEncoderSize),
                address(y.QueryDecoderSize) - address(x.QueryDecoderSize),
                address(y.InitEncoder) - address(x.InitEncoder),
                address(y.InitDecoder) - address(x.InitDecoder),
                address(y.Compress) - address(x.Compress),
                address(y.Expand) - address(x.Expand),
                address(y.TakePending) - address(x.TakePending),
                address(second->link().moduleData) - address(first.link().moduleData),
            };
            // A shift of 0 would mean the loader returned the first image again, and the
            // comparisons would then hold trivially.
            bool allShifted = shift != 0;
            for (uintptr_t s : shifts) allShifted = allShifted && s == shift;
            r.Check(allShifted, "every address in the copy's tables lies in the copy's own image");
            const ReducerProcs& procs = second->reducer();
            // Correct tables alone do not show that the code runs at its new address, so the copy
            // also has to expand and compress.
            r.CheckBytes(ExpandOnce(procs, REDUCER_V1, 14, {0x04, 0x00, 0xC2, 0x88, 0x19, 0x3B, 0x03}),
                         Text("abcabcabcabc"), "the copy expands a version 1 packet");
            const Bytes input = MixedInput(20000, 7);
            // Indices 0 and 5 pick v1-t12-w14 and v2-w12, one stream per version; reordering
            // kStreamParams would change that.
            for (const StreamParams& params : {kStreamParams[0], kStreamParams[5]}) {
                const StreamResult stream = RunStream(procs, params, input);
                r.Check(stream.error.empty() && stream.output == input,
                        std::string("the copy round-trips ") + params.name + " " + stream.error);
            }
        }
    }
    // The error is ignored: a copy that stays behind does not affect the result, and the next run
    // overwrites it.
    fs::remove(copy, failure);
}

int Main(int argc, char** argv) {
    std::string modulePath = kDefaultModule, samplePath = NUVREDUC_SAMPLE_PATH, writePath, comparePath;
    // An option counts only when a value follows it. A trailing --module fails the bound i + 1 <
    // argc and ends in the usage text with status 2, as does an unknown argument.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--module" && i + 1 < argc) {
            modulePath = argv[++i];
        } else if (arg == "--sample" && i + 1 < argc) {
            samplePath = argv[++i];
        } else if (arg == "--write-packets" && i + 1 < argc) {
            writePath = argv[++i];
        } else if (arg == "--compare-packets" && i + 1 < argc) {
            comparePath = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--module PATH] [--sample PATH] [--write-packets FILE] "
                         "[--compare-packets FILE]\n",
                         argv[0]);
            return 2;
        }
    }

    Report report;
    Status status;
    const std::unique_ptr<host::LoadedModule> module = host::LoadedModule::Open(modulePath, &status);
    if (module == nullptr) {
        // A failed load is counted as a check, so the summary still appears, here as 0 passed, 1
        // failed.
        report.Check(false, status.message());
        return report.Finish();
    }
    std::printf("module: %s\n", modulePath.c_str());
    const ReducerProcs& procs = module->reducer();

    CheckLink(report, *module);
    CheckInformationRecord(report, *module);
    CheckSizing(report, procs);
    CheckInitialisation(report, procs);
    CheckVersion1Packets(report, procs);
    CheckVersion2Packets(report, procs);
    const std::vector<PacketCase> cases = RunRoundTrips(report, procs);
    CheckGoldenDigests(report, procs, samplePath);
    CheckSecondImage(report, *module);

    // Packets are written whether or not earlier checks failed. Writing comes before comparing, so
    // naming one file in both options compares this run with what it has just written.
    if (!writePath.empty()) {
        std::string error;
        report.Check(WritePacketFile(writePath, cases, &error), error);
        std::printf("packets written to %s\n", writePath.c_str());
    }
    if (!comparePath.empty()) ComparePacketFile(report, cases, comparePath);
    return report.Finish();
}

}  // namespace
}  // namespace nuvreduc::crosscheck

int main(int argc, char** argv) { return nuvreduc::crosscheck::Main(argc, argv); }
