// container_header.cpp - the 16-byte header of a .nuvr file
//
// The header carries every parameter that the decoder needs, the decoder's
// windowLog included, so that a reader never depends on how a writer
// derived it.  A 32-bit check over the first 12 bytes tells a damaged
// header from parameters that are merely unusual.
#include <algorithm>
#include <cstring>

#include "nuvreduc/container.hpp"

namespace nuvreduc::container {

namespace {

constexpr size_t kFormatVersionAt = 4, kAlgorithmAt = 5, kTableLogAt = 6, kWindowLogAt = 7,
                 kDecoderWindowLogAt = 8, kReservedAt = 9, kMaxPacketAt = 10, kHeaderCheckAt = 12;

uint32_t HeaderCheck(const uint8_t* header) {
    return static_cast<uint32_t>(ContentHash::Of(std::span<const uint8_t>(header, kHeaderCheckAt)));
}

uint32_t Load16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t Load32(const uint8_t* p) { return Load16(p) | Load16(p + 2) << 16; }

}  // namespace

void EncodeHeader(const StreamParams& p, uint8_t out[kHeaderBytes]) {
    std::memcpy(out, kMagic, sizeof kMagic);
    out[kFormatVersionAt] = kFormatVersion;
    out[kAlgorithmAt] = static_cast<uint8_t>(p.version);
    out[kTableLogAt] = static_cast<uint8_t>(p.tableLog);
    out[kWindowLogAt] = static_cast<uint8_t>(p.windowLog);
    out[kDecoderWindowLogAt] = static_cast<uint8_t>(p.decoderWindowLog);
    out[kReservedAt] = 0;
    out[kMaxPacketAt] = static_cast<uint8_t>(p.maxPacket);
    out[kMaxPacketAt + 1] = static_cast<uint8_t>(p.maxPacket >> 8);
    const uint32_t check = HeaderCheck(out);
    for (int i = 0; i < 4; ++i) out[kHeaderCheckAt + i] = static_cast<uint8_t>(check >> (8 * i));
}

Status DecodeHeader(std::span<const uint8_t> bytes, ContainerHeader* header) {
    auto refuse = [](ErrorCode code, std::string text) { return Status::Error(code, std::move(text)); };
    if (bytes.empty()) return refuse(ErrorCode::kBadMagic, "empty input, not a .nuvr container (no magic number)");
    const size_t magicBytes = std::min(bytes.size(), sizeof kMagic);
    if (std::memcmp(bytes.data(), kMagic, magicBytes) != 0)
        return refuse(ErrorCode::kBadMagic, "not a .nuvr container (wrong magic number)");
    if (bytes.size() < kHeaderBytes) return refuse(ErrorCode::kTruncated, "truncated: the input ends inside the header");
    const uint8_t* h = bytes.data();
    if (h[kFormatVersionAt] != kFormatVersion)
        return refuse(ErrorCode::kUnknownFormatVersion,
                      "unknown container format version " + std::to_string(h[kFormatVersionAt]) +
                          " (this reader knows version " + std::to_string(kFormatVersion) + ")");
    if (Load32(h + kHeaderCheckAt) != HeaderCheck(h))
        return refuse(ErrorCode::kBadHeader, "damaged header (header check mismatch)");
    if (h[kReservedAt] != 0)
        return refuse(ErrorCode::kBadHeader, "reserved header byte is " + std::to_string(h[kReservedAt]));
    StreamParams p;
    p.version = h[kAlgorithmAt];
    p.tableLog = h[kTableLogAt];
    p.windowLog = h[kWindowLogAt];
    p.decoderWindowLog = h[kDecoderWindowLogAt];
    p.maxPacket = Load16(h + kMaxPacketAt);
    // Zero means "default" to ResolveParams; in a header every field is
    // explicit, so a zero where a value belongs is out of range.
    const bool v1 = p.version == REDUCER_V1;
    if (p.windowLog == 0 || p.decoderWindowLog == 0 || p.maxPacket == 0 || (v1 && p.tableLog == 0))
        return refuse(ErrorCode::kBadHeader, "header parameter is zero");
    StreamParams resolved;
    if (Status status = ResolveParams(p, &resolved); !status)
        return refuse(ErrorCode::kBadHeader, "header parameters out of range: " + status.message());
    header->params = resolved;
    return Status();
}

}  // namespace nuvreduc::container
