// file_source.cpp - reading a container from a file
#include "nuvreduc/file_source.hpp"

#include <cerrno>
#include <cstring>

namespace nuvreduc::container {

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, Status* status) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (status) *status = Status::Error(ErrorCode::kFileError, path + ": " + std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<FileSource>(file, true);
}

FileSource::~FileSource() {
    if (owned_) std::fclose(file_);
}

Status FileSource::Read(std::span<uint8_t> buffer, size_t* got) {
    // fread retries short reads itself and stops only at the end or an error.
    *got = buffer.empty() ? 0 : std::fread(buffer.data(), 1, buffer.size(), file_);
    if (*got < buffer.size() && std::ferror(file_))
        return Status::Error(ErrorCode::kReadFailed, std::strerror(errno));
    return Status();
}

}  // namespace nuvreduc::container
