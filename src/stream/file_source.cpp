// file_source.cpp - reading a container from a file
#include "nuvreduc/file_source.hpp"

#include <cerrno>
#include <cstring>

namespace nuvreduc::container {

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, std::string* why) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (why) *why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FileSource>(file, true);
}

FileSource::~FileSource() {
    if (owned_) std::fclose(file_);
}

bool FileSource::Read(std::span<uint8_t> buffer, size_t* got, std::string* why) {
    // fread retries short reads itself and stops only at the end or an error.
    *got = buffer.empty() ? 0 : std::fread(buffer.data(), 1, buffer.size(), file_);
    if (*got < buffer.size() && std::ferror(file_)) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace nuvreduc::container
