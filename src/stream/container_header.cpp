// container_header.cpp - the 16-byte header of a .nuvr file
//
// The header carries every parameter that the decoder needs, the decoder's
// windowLog included, so that a reader never depends on how a writer
// derived it.  A 32-bit check over the first 12 bytes tells a damaged
// header from parameters that are merely unusual.
#include <algorithm>
#include <cstring>

#include "common/byte_access.h"
#include "container_internal.hpp"

namespace nuvreduc::container {

namespace {

constexpr size_t kFormatVersionAt = 4, kAlgorithmAt = 5, kTableLogAt = 6, kWindowLogAt = 7,
                 kDecoderWindowLogAt = 8, kReservedAt = 9, kMaxPacketAt = 10, kHeaderCheckAt = 12;

uint32_t HeaderCheck(const uint8_t* header) {
    return static_cast<uint32_t>(ContentHash::Of(std::span<const uint8_t>(header, kHeaderCheckAt)));
}

}  // namespace

void EncodeHeader(const StreamParams& p, uint8_t out[kHeaderBytes]) {
    std::memcpy(out, kMagic, sizeof kMagic);
    out[kFormatVersionAt] = kFormatVersion;
    out[kAlgorithmAt] = static_cast<uint8_t>(p.version);
    out[kTableLogAt] = static_cast<uint8_t>(p.tableLog);
    out[kWindowLogAt] = static_cast<uint8_t>(p.windowLog);
    out[kDecoderWindowLogAt] = static_cast<uint8_t>(p.decoderWindowLog);
    out[kReservedAt] = 0;
    StoreLE16(out + kMaxPacketAt, p.maxPacket);
    StoreLE32(out + kHeaderCheckAt, HeaderCheck(out));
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
    if (LoadLE32(h + kHeaderCheckAt) != HeaderCheck(h))
        return refuse(ErrorCode::kBadHeader, "damaged header (header check mismatch)");
    if (h[kReservedAt] != 0)
        return refuse(ErrorCode::kBadHeader, "reserved header byte is " + std::to_string(h[kReservedAt]));
    StreamParams p;
    p.version = h[kAlgorithmAt];
    p.tableLog = h[kTableLogAt];
    p.windowLog = h[kWindowLogAt];
    p.decoderWindowLog = h[kDecoderWindowLogAt];
    p.maxPacket = LoadLE16(h + kMaxPacketAt);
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
