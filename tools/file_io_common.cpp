// file_io_common.cpp - the parts of the tool's file layer that are the same
// on every system: the output buffer, committing or abandoning an output,
// and reading an input to its end
#include "file_io_common.hpp"

#include <algorithm>

#include "file_io.hpp"

namespace nuvreduc::tool {

namespace {

// Builds the system-independent half of reading and writing on calls that each system supplies.
// readAll repeats Read until a chunk comes back short, and write collects bytes that flushBuffer
// sends on whenever the buffer is full.
constexpr size_t kReadChunk = size_t{1} << 20;

}  // namespace

Status ChangedWhileRead(const std::string& name, uint64_t sizeAtOpen, uint64_t bytesRead, uint64_t sizeNow) {
    return Status::Error(ErrorCode::kReadFailed, name + ": changed while it was read: " + std::to_string(sizeAtOpen) +
                                                     " bytes at the start, " + std::to_string(bytesRead) + " read, " +
                                                     std::to_string(sizeNow) + " now");
}

Status InputFile::readAll(std::vector<uint8_t>* bytes, uint64_t maxBytes) {
    const auto tooLong = [&] {
        return Status::Error(ErrorCode::kFileError,
                             name_ + ": longer than the " + std::to_string(maxBytes) + " bytes that can be read whole");
    };
    if (facts_.regular && facts_.size > maxBytes) return tooLong();
    for (;;) {
        const size_t before = bytes->size();
        if (before > maxBytes) return tooLong();
        bytes->resize(before + kReadChunk);
        size_t got = 0;
        Status status = Read(std::span<uint8_t>(bytes->data() + before, kReadChunk), &got);
        bytes->resize(before + got);
        if (!status) return Status::Error(status.code(), name_ + ": read error: " + status.message());
        if (got < kReadChunk) return bytes->size() > maxBytes ? tooLong() : Status();
    }
}

OutputFile::~OutputFile() { abandon(); }

Status OutputFile::commit(bool durable) {
    if (!flushBuffer()) return writeError_;
    if (kind_ == Kind::kStdout) return Status();
    Status status = kind_ == Kind::kNewFile ? giveName(durable) : Status();
    if (handle_ != -1) {
        Status closed = CloseFile(handle_, name_);
        if (status.ok()) status = closed;
    }
    handle_ = -1;
    kind_ = Kind::kNone;
    if (!status.ok()) abandon();
    // The folder was only a place to make names in: closing it cannot fail
    // the job.
    if (folder_ != -1) static_cast<void>(CloseFile(folder_, name_));
    folder_ = -1;
    return status;
}

void OutputFile::abandon() {
    if (kind_ == Kind::kStdout) return;
    // What is abandoned is removed: an error closing it changes nothing.
    if (handle_ != -1) static_cast<void>(CloseFile(handle_, name_));
    handle_ = -1;
    kind_ = Kind::kNone;
    if (!tempName_.empty()) {
        RemoveTemp(folder_, tempName_);
        tempName_.clear();
    }
    if (folder_ != -1) static_cast<void>(CloseFile(folder_, name_));
    folder_ = -1;
}

bool OutputFile::write(std::span<const uint8_t> bytes) {
    if (!writeError_.ok() || kind_ == Kind::kNone) return false;
    while (!bytes.empty()) {
        // A full buffer is flushed at once, so there is room here and n is at least 1. With an
        // empty buffer, 300000 bytes go as 262144 flushed and 37856 kept.
        const size_t n = std::min(bytes.size(), kOutputBufferBytes - buffer_.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
        if (buffer_.size() == kOutputBufferBytes && !flushBuffer()) return false;
    }
    return true;
}

}  // namespace nuvreduc::tool
