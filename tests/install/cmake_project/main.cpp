// main.cpp - a C++ program linked with find_package(nuvreduc): a stream
// round trip of both versions and a container in memory.  Exits 0 when
// everything checks out.
#include <cstdio>
#include <string>
#include <vector>

#include <nuvreduc/one_shot.hpp>
#include <nuvreduc/stream.hpp>
#include <nuvreduc/version.h>

using namespace nuvreduc;

// Encoder and decoder are created from the same params, so both sides agree on the version and
// sizes. One encode call can yield several packets; they are expanded in the order they were made,
// each adding to out. A failed create, encode or expand gives false.
static bool RoundTrip(int32_t version, const std::string& text) {
    StreamParams params;
    params.version = version;
    Status status;
    auto encoder = Encoder::Create(params, &status);
    auto decoder = Decoder::Create(params, &status);
    if (!encoder || !decoder) return false;
    std::vector<std::vector<uint8_t>> packets;
    if (!encoder->encode(text, &packets)) return false;
    std::string out;
    for (const auto& packet : packets)
        if (!decoder->expand(packet, &out)) return false;
    return out == text;
}

int main() {
    std::string text;
    // The numbers repeat every 37 lines, which is 767 bytes (10 lines of 20 and 27 of 21), so the
    // 41458 bytes hold many long repeats.
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + " of some text\n";
    bool ok = RoundTrip(REDUCER_V1, text) && RoundTrip(REDUCER_V2, text);

    std::vector<uint8_t> container, content;
    // The && chain stops at the first failure, so content is only compared after Decompress has
    // succeeded.
    ok = ok && container::Compress(AsBytes(text), StreamParams{}, &container).ok() &&
         container.size() <= container::CompressBound(StreamParams{}, text.size()) &&
         container::Decompress(container, &content).ok() &&
         std::string(content.begin(), content.end()) == text;
    std::printf("cmake consumer (%s): %s\n", NUVREDUC_VERSION_STRING, ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
