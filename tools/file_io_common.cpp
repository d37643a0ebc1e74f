// file_io_common.cpp - the parts of the tool's file layer that are the same
// on every system: the output buffer and reading an input to its end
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

Status InputFile::readAll(std::vector<uint8_t>* bytes) {
    for (;;) {
        const size_t before = bytes->size();
        // The vector grows a chunk ahead and is cut back to what arrived, so bytes already in it
        // stay in front.
        bytes->resize(before + kReadChunk);
        size_t got = 0;
        Status status = Read(std::span<uint8_t>(bytes->data() + before, kReadChunk), &got);
        bytes->resize(before + got);
        if (!status) return Status::Error(status.code(), name_ + ": read error: " + status.message());
        // Read comes back short without an error only at the end. An input of exactly 1 MiB takes
        // a second pass that gets 0 bytes.
        if (got < kReadChunk) return Status();
    }
}

OutputFile::~OutputFile() { abandon(); }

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
