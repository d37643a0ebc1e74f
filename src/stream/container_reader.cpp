// container_reader.cpp - reading and checking .nuvr streams
//
// One pass, in the order of the input: a header, records until the end
// record, and then either the end of the input or the next container's
// header.  The packet buffer is sized by the header's maxPacket (at most
// 65535 bytes), and a record that claims more is refused before anything
// is read into it, so a hostile input cannot make the reader allocate or
// read beyond that; one container's decoder is dropped before the next
// one's is made.
#include <algorithm>
#include <vector>

#include "common/byte_access.h"
#include "container_internal.hpp"
#include "packet_facts.hpp"

namespace nuvreduc::container {

Status SpanSource::Read(std::span<uint8_t> buffer, size_t* got) {
    const size_t n = std::min(buffer.size(), data_.size());
    if (n != 0) std::copy_n(data_.data(), n, buffer.data());
    data_ = data_.subspan(n);
    *got = n;
    return Status();
}

namespace {

std::string Hex(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) text[i] = digits[v & 15];
    return text;
}

// The source with a count of the bytes taken and messages that start with
// the input's name (and, from the second container on, its number).
class RecordReader {
public:
    RecordReader(ByteSource& source, std::string_view name) : source_(source), name_(name) {}

    // Up to buffer.size() bytes; fewer only at the end of the input.
    Status ReadSome(std::span<uint8_t> buffer, size_t* got) {
        *got = 0;
        Status status = source_.Read(buffer, got);
        offset_ += *got;
        if (!status) return Fail(ErrorCode::kReadFailed, "read error: " + status.message());
        return Status();
    }

    // Exactly buffer.size() bytes; a short read is a truncation, inside `what`.
    Status ReadExact(std::span<uint8_t> buffer, const std::string& what) {
        size_t got = 0;
        if (Status status = ReadSome(buffer, &got); !status) return status;
        if (got < buffer.size()) return Fail(ErrorCode::kTruncated, "truncated: the input ends inside " + what);
        return Status();
    }

    // A message of an input in memory (no name) starts with the cause, or
    // with the number of the container from the second one on.
    Status Fail(ErrorCode code, const std::string& message) const {
        std::string text(name_);
        if (member_ != 0) text += (text.empty() ? "container " : " (container ") + std::to_string(member_ + 1) +
                                  (text.empty() ? "" : ")");
        return Status::Error(code, text.empty() ? message : text + ": " + message);
    }

    void StartMember(uint64_t member) { member_ = member; }
    uint64_t offset() const { return offset_; }

private:
    ByteSource& source_;
    std::string_view name_;
    uint64_t offset_ = 0;
    uint64_t member_ = 0;
};

// One container, from the record after its header to its end record.
class MemberReader {
public:
    MemberReader(RecordReader& in, const ContainerHeader& header, uint64_t member, const ByteSink& sink,
                 const ReadOptions& options, ContainerSummary& summary)
        : in_(in), params_(header.params), member_(member), sink_(sink), options_(options), s_(summary),
          packet_(header.params.maxPacket) {}

    Status Read() {
        if (options_.decode) {
            Status status;
            decoder_ = Decoder::Create(params_, options_.procs ? *options_.procs : CoreProcs(), &status);
            if (!decoder_) return in_.Fail(ErrorCode::kBadHeader, status.message());
        }
        uint64_t offset = in_.offset();
        for (uint64_t index = 0;; ++index) {
            uint32_t length = 0;
            if (Status status = ReadRecordLength(index, &length); !status) return status;
            if (length == 0) break;
            const std::span<uint8_t> bytes(packet_.data(), length);
            if (Status status = in_.ReadExact(bytes, "packet " + std::to_string(index + 1)); !status) return status;
            PacketRecord record{member_, index, offset, length, 0};
            if (Status status = ExpandAndCheck(bytes, &record); !status) return status;
            ++s_.packets;
            s_.packetBytes += length;
            if (options_.onPacket) options_.onPacket(record, bytes);
            offset += kRecordLengthBytes + length;
        }
        return ReadEndRecord();
    }

private:
    Status ReadRecordLength(uint64_t index, uint32_t* length) {
        uint8_t bytes[kRecordLengthBytes];
        if (Status status = in_.ReadExact(bytes, "the record of packet " + std::to_string(index + 1)); !status)
            return status;
        *length = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8;
        if (*length > params_.maxPacket)
            return in_.Fail(ErrorCode::kBadRecord, "packet " + std::to_string(index + 1) + " declares " +
                                                       std::to_string(*length) +
                                                       " bytes, more than the stream's largest packet (" +
                                                       std::to_string(params_.maxPacket) + ")");
        return Status();
    }

    // A version 1 record is checked against its tokens before it is
    // expanded, so that a cut record is reported as the record's fault;
    // where a version 2 packet ends only its decoder says.
    Status ExpandAndCheck(std::span<const uint8_t> bytes, PacketRecord* record) {
        const bool v1 = params_.version == REDUCER_V1;
        if (v1)
            if (Status status = CheckRecord(bytes, *record, std::nullopt, std::nullopt); !status) return status;
        std::optional<uint64_t> expanded;
        std::optional<uint32_t> read;
        if (decoder_) {
            const uint64_t before = content_;
            if (Status status = decoder_->expand(bytes, [this](std::span<const uint8_t> piece) { return Take(piece); });
                !status) {
                if (sinkStopped_) return in_.Fail(ErrorCode::kSinkFailed, "cannot write the output");
                return in_.Fail(ErrorCode::kPacketRefused, "damaged packet: " + status.message());
            }
            record->expanded = content_ - before;
            expanded = record->expanded;
            read = decoder_->lastPacketRead();
        }
        return v1 ? Status() : CheckRecord(bytes, *record, expanded, read);
    }

    Status CheckRecord(std::span<const uint8_t> bytes, const PacketRecord& record, std::optional<uint64_t> expanded,
                       std::optional<uint32_t> read) const {
        if (Status status = CheckPacketExtent(params_.version, bytes, record.index == 0, expanded, read); !status)
            return in_.Fail(ErrorCode::kBadRecord,
                            "damaged record of packet " + std::to_string(record.index + 1) + ": " + status.message());
        return Status();
    }

    bool Take(std::span<const uint8_t> piece) {
        hash_.update(piece);
        content_ += piece.size();
        if (sink_ && !sink_(piece)) {
            sinkStopped_ = true;
            return false;
        }
        return true;
    }

    Status ReadEndRecord() {
        uint8_t end[kEndRecordBytes - kRecordLengthBytes];
        if (Status status = in_.ReadExact(end, "the end record"); !status) return status;
        const uint64_t contentBytes = LoadLE64(end), checksum = LoadLE64(end + 8);
        // Declared lengths are the input's word: their sum stops at the top
        // rather than wrap to a small number.
        s_.contentBytes = contentBytes > UINT64_MAX - s_.contentBytes ? UINT64_MAX : s_.contentBytes + contentBytes;
        s_.checksum = checksum;
        if (!decoder_) return Status();
        if (content_ != contentBytes)
            return in_.Fail(ErrorCode::kLengthMismatch, "length mismatch: the packets hold " +
                                                            std::to_string(content_) + " bytes, the end record says " +
                                                            std::to_string(contentBytes));
        if (hash_.digest() != checksum)
            return in_.Fail(ErrorCode::kChecksumMismatch, "checksum mismatch: content XXH64 " + Hex(hash_.digest()) +
                                                              ", end record says " + Hex(checksum));
        return Status();
    }

    RecordReader& in_;
    const StreamParams params_;
    const uint64_t member_;
    const ByteSink& sink_;
    const ReadOptions& options_;
    ContainerSummary& s_;
    std::vector<uint8_t> packet_;
    std::optional<Decoder> decoder_;
    ContentHash hash_;
    uint64_t content_ = 0;
    bool sinkStopped_ = false;
};

}  // namespace

Status ReadContainer(ByteSource& source, std::string_view name, const ByteSink& sink, const ReadOptions& options,
                     ContainerSummary* summary) {
    RecordReader in(source, name);
    ContainerSummary local;
    ContainerSummary& s = summary ? *summary : local;
    s = ContainerSummary{};
    for (uint64_t member = 0;; ++member) {
        in.StartMember(member);
        // The header is taken as far as the input goes, so that a short
        // input that is no container is reported as such, not as truncated.
        uint8_t headerBytes[kHeaderBytes];
        size_t got = 0;
        const uint64_t headerAt = in.offset();
        Status status = in.ReadSome(headerBytes, &got);
        s.containerBytes = in.offset();
        if (!status) return status;
        if (member != 0 && got == 0) return Status();
        ContainerHeader header;
        status = DecodeHeader(std::span<const uint8_t>(headerBytes, got), &header);
        if (!status) {
            if (member != 0 && status.code() == ErrorCode::kBadMagic) {
                in.StartMember(0);
                return in.Fail(ErrorCode::kTrailingData,
                               "unexpected data after the end record at offset " + std::to_string(headerAt));
            }
            return in.Fail(status.code(), status.message());
        }
        if (member == 0) s.params = header.params;
        ++s.members;
        if (options.onHeader) options.onHeader(header, member);
        status = MemberReader(in, header, member, sink, options, s).Read();
        s.containerBytes = in.offset();
        if (!status) return status;
    }
}

Status ReadContainer(std::span<const uint8_t> data, const ByteSink& sink) {
    SpanSource source(data);
    return ReadContainer(source, "", sink, ReadOptions{}, nullptr);
}

}  // namespace nuvreduc::container
