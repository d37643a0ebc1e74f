// container_reader.cpp - reading and checking a .nuvr stream
//
// One pass, in the order of the file: the header, then records until the
// end record, then a check that the input ends there.  The packet buffer
// is sized by the header's maxPacket (at most 65535 bytes), and a record
// that claims more is refused before anything is read into it, so a
// hostile file cannot make the reader allocate or read beyond that.
#include <algorithm>
#include <vector>

#include "nuvreduc/container.hpp"

namespace nuvreduc::container {

bool SpanSource::Read(std::span<uint8_t> buffer, size_t* got, std::string* /*why*/) {
    const size_t n = std::min(buffer.size(), data_.size());
    if (n != 0) std::copy_n(data_.data(), n, buffer.data());
    data_ = data_.subspan(n);
    *got = n;
    return true;
}

namespace {

uint64_t Load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

std::string Hex(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) text[i] = digits[v & 15];
    return text;
}

class RecordReader {
public:
    RecordReader(ByteSource& source, std::string_view name, ContainerError* error)
        : source_(source), name_(name), error_(error) {}

    // Reads exactly buffer.size() bytes; a short read is a truncation,
    // described by `what`.
    bool ReadExact(std::span<uint8_t> buffer, const std::string& what) {
        size_t got = 0;
        std::string why;
        if (!source_.Read(buffer, &got, &why)) return Fail(ContainerErrorCode::kReadFailed, "read error: " + why);
        offset_ += got;
        if (got < buffer.size())
            return Fail(ContainerErrorCode::kTruncated, "truncated: the input ends inside " + what);
        return true;
    }

    // True if the input has no byte left.
    bool AtEnd(bool* atEnd) {
        uint8_t probe;
        size_t got = 0;
        std::string why;
        if (!source_.Read(std::span<uint8_t>(&probe, 1), &got, &why))
            return Fail(ContainerErrorCode::kReadFailed, "read error: " + why);
        *atEnd = got == 0;
        offset_ += got;
        return true;
    }

    bool Fail(ContainerErrorCode code, const std::string& message) {
        if (error_) {
            error_->code = code;
            error_->offset = offset_;
            error_->message = std::string(name_) + ": " + message;
        }
        return false;
    }

    void Count(size_t n) { offset_ += n; }
    uint64_t offset() const { return offset_; }

private:
    ByteSource& source_;
    std::string_view name_;
    ContainerError* error_;
    uint64_t offset_ = 0;
};

}  // namespace

bool ReadContainer(ByteSource& source, std::string_view name, const ByteSink& sink, const ReadOptions& options,
                   ContainerSummary* summary, ContainerError* error) {
    RecordReader in(source, name, error);
    uint8_t headerBytes[kHeaderBytes];
    size_t got = 0;
    std::string why;
    // The magic first, on its own, so that a short non-container input is
    // reported as such and not as a truncated container.
    if (!source.Read(std::span<uint8_t>(headerBytes, kHeaderBytes), &got, &why))
        return in.Fail(ContainerErrorCode::kReadFailed, "read error: " + why);
    in.Count(got);
    ContainerHeader header;
    ContainerErrorCode code{};
    if (!DecodeHeader(std::span<const uint8_t>(headerBytes, got), &header, &code, &why)) {
        return in.Fail(code, why);
    }
    ContainerSummary local;
    ContainerSummary& s = summary ? *summary : local;
    s = ContainerSummary{};
    s.params = header.params;

    std::optional<Decoder> decoder;
    if (options.decode) {
        Status status;
        decoder = Decoder::Create(header.params, options.procs ? *options.procs : CoreProcs(), &status);
        if (!decoder) return in.Fail(ContainerErrorCode::kBadHeader, status.message());
    }

    ContentHash hash;
    uint64_t content = 0;
    bool sinkStopped = false;
    const ByteSink collect = [&](std::span<const uint8_t> bytes) {
        hash.update(bytes);
        content += bytes.size();
        if (sink && !sink(bytes)) {
            sinkStopped = true;
            return false;
        }
        return true;
    };

    std::vector<uint8_t> packet(header.params.maxPacket);
    uint64_t offset = kHeaderBytes;
    for (uint64_t index = 0;; ++index) {
        uint8_t lengthBytes[kRecordLengthBytes];
        const std::string record = "the record of packet " + std::to_string(index + 1);
        if (!in.ReadExact(lengthBytes, record)) return false;
        const uint32_t length = uint32_t{lengthBytes[0]} | uint32_t{lengthBytes[1]} << 8;
        if (length == 0) break;
        if (length > header.params.maxPacket)
            return in.Fail(ContainerErrorCode::kBadRecord,
                           "packet " + std::to_string(index + 1) + " declares " + std::to_string(length) +
                               " bytes, more than the stream's largest packet (" +
                               std::to_string(header.params.maxPacket) + ")");
        const std::span<uint8_t> bytes(packet.data(), length);
        if (!in.ReadExact(bytes, "packet " + std::to_string(index + 1))) return false;
        PacketRecord info{index, offset, length, 0};
        if (decoder) {
            const uint64_t before = content;
            if (Status status = decoder->expand(bytes, collect); !status) {
                if (sinkStopped) return in.Fail(ContainerErrorCode::kSinkFailed, "cannot write the output");
                return in.Fail(ContainerErrorCode::kPacketRefused, "damaged packet: " + status.message());
            }
            info.expanded = content - before;
        }
        ++s.packets;
        s.packetBytes += length;
        if (options.onPacket) options.onPacket(info, bytes);
        offset += kRecordLengthBytes + length;
    }

    uint8_t end[kEndRecordBytes - kRecordLengthBytes];
    if (!in.ReadExact(end, "the end record")) return false;
    s.contentBytes = Load64(end);
    s.checksum = Load64(end + 8);
    bool atEnd = false;
    if (!in.AtEnd(&atEnd)) return false;
    if (!atEnd)
        return in.Fail(ContainerErrorCode::kTrailingData,
                       "unexpected data after the end record at offset " + std::to_string(in.offset() - 1));
    s.containerBytes = in.offset();
    if (!decoder) return true;
    if (content != s.contentBytes)
        return in.Fail(ContainerErrorCode::kLengthMismatch,
                       "length mismatch: the packets hold " + std::to_string(content) +
                           " bytes, the end record says " + std::to_string(s.contentBytes));
    if (hash.digest() != s.checksum)
        return in.Fail(ContainerErrorCode::kChecksumMismatch,
                       "checksum mismatch: content XXH64 " + Hex(hash.digest()) + ", end record says " +
                           Hex(s.checksum));
    return true;
}

bool ReadContainer(std::span<const uint8_t> data, const ByteSink& sink, ContainerError* error) {
    SpanSource source(data);
    return ReadContainer(source, "<memory>", sink, ReadOptions{}, nullptr, error);
}

}  // namespace nuvreduc::container
