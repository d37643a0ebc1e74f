// file_source.hpp - a ByteSource that reads a file or an open stream
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "nuvreduc/container.hpp"

namespace nuvreduc::container {

class FileSource final : public ByteSource {
public:
    // Opens `path` for reading; returns null and sets *status (code
    // kFileError, the path and the cause) when it cannot.
    static std::unique_ptr<FileSource> Open(const std::string& path, Status* status);
    // Reads from an open stream (standard input, a pipe); `owned` closes
    // it with the source.
    FileSource(std::FILE* file, bool owned) : file_(file), owned_(owned) {}
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Fills `buffer` unless the input ends first.
    Status Read(std::span<uint8_t> buffer, size_t* got) override;

private:
    std::FILE* file_;
    bool owned_;
};

}  // namespace nuvreduc::container
