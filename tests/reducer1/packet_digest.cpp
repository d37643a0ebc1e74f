// packet_digest.cpp - a digest of every version 1 packet for a set of files
// and parameters, to show that a change to the encoder leaves its output
// byte for byte as it was.
//
// For each file and each parameter set the file is streamed through a fresh
// encoder (filled up to limitPos before each Compress call) and every packet
// goes through a fresh decoder, which must give the input back.  The line per
// run is the 64-bit FNV-1a hash of every packet's length and bytes, the packet
// count and the packet bytes in all.  Compare the output before and after a
// change; any difference in the packets shows up in the hash.
//
// usage: v1_packet_digest [--prefix BYTES] FILE...
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "reducer1/reducer1.h"
#include "ring/take_pending.h"

namespace {

struct Params {
    uint32_t tableLog, windowLog, maxPacket, capacity;
};

constexpr uint32_t kMax = NUVREDUC_V1_MAX_CAPACITY;

// tableLog 10, 12 and 15 against capacities from small to the largest; the
// windowLog 12 and 11 sets make the encoder's ring wrap often inside packets.
constexpr Params kParams[] = {
    {10, 15, 100, 100},     {12, 15, 100, 100},     {15, 15, 100, 100},       {10, 15, 1000, 1000},
    {12, 15, 1000, 1000},   {15, 15, 1000, 1000},   {10, 15, 4000, 4000},     {12, 15, 4000, 4000},
    {15, 15, 4000, 4000},   {10, 15, 16000, 16000}, {12, 15, 16000, 16000},   {15, 15, 16000, 16000},
    {10, 15, kMax, kMax},   {12, 15, kMax, kMax},   {15, 15, kMax, kMax},     {12, 12, 1000, 1000},
    {15, 11, 700, 1000},    {12, 13, 4000, 2000},   {10, 15, 30000, 4000},
};

struct Digest {
    uint64_t hash = 0xcbf29ce484222325u;
    uint64_t packets = 0;
    uint64_t bytes = 0;
    void Add(const uint8_t* data, uint32_t length) {
        uint8_t len[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
        Mix(len, 4);
        Mix(data, length);
        ++packets;
        bytes += length;
    }
    void Mix(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 0x100000001b3u;
    }
};

bool Run(const std::vector<uint8_t>& input, const Params& params, Digest* digest) {
    using namespace nuvreduc;
    std::vector<uint8_t> encoderBlock(v1::QueryEncoderSize(params.tableLog, params.windowLog));
    const uint32_t decoderLog = 15;
    std::vector<uint8_t> decoderBlock(v1::QueryDecoderSize(decoderLog));
    RingWindow enc{}, dec{};
    v1::InitEncoder(&enc, params.tableLog, params.windowLog, encoderBlock.data(), params.maxPacket);
    v1::InitDecoder(&dec, decoderLog, decoderBlock.data());
    std::vector<uint8_t> packet(params.capacity);
    std::vector<uint8_t> output;
    output.reserve(input.size());
    size_t from = 0;
    while (from < input.size() || enc.writePos != enc.readPos) {
        while (from < input.size() && enc.writePos != enc.limitPos) enc.base[enc.writePos++ & enc.mask] = input[from++];
        PacketBuffer buffer{};
        buffer.data = packet.data();
        buffer.capacity = static_cast<uint16_t>(params.capacity);
        v1::Compress(&enc, &buffer);
        digest->Add(packet.data(), buffer.length);
        v1::Expand(packet.data(), buffer.length, &dec);
        uint8_t* spans[2];
        uint32_t lengths[2];
        const uint32_t count = ring::TakePending(&dec, spans, lengths);
        for (uint32_t s = 0; s < count; ++s) output.insert(output.end(), spans[s], spans[s] + lengths[s]);
    }
    return output == input;
}

}  // namespace

int main(int argc, char** argv) {
    size_t prefix = 3000000;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--prefix") == 0) {
        prefix = std::strtoull(argv[2], nullptr, 10);
        first = 3;
    }
    bool ok = true;
    for (int a = first; a < argc; ++a) {
        std::ifstream file(argv[a], std::ios::binary);
        std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (input.size() > prefix) input.resize(prefix);
        const char* name = std::strrchr(argv[a], '/') ? std::strrchr(argv[a], '/') + 1 : argv[a];
        for (const Params& params : kParams) {
            Digest digest;
            const bool same = Run(input, params, &digest);
            ok = ok && same;
            std::printf("%s t=%u w=%u max=%u cap=%u: %016" PRIx64 " packets %" PRIu64 " bytes %" PRIu64 "%s\n", name,
                        params.tableLog, params.windowLog, params.maxPacket, params.capacity, digest.hash,
                        digest.packets, digest.bytes, same ? "" : " ROUND TRIP FAILED");
        }
    }
    return ok ? 0 : 1;
}
