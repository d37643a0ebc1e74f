// file_io.hpp - files for the nuvreduc tool: sources, buffered output, and
// output files that appear only when complete
//
// An output file is written under a temporary name in the folder of its
// final name and renamed into place on success, so an error, or a signal,
// never leaves a partial file behind: the temporary file is removed on
// failure, and SIGINT/SIGTERM/SIGHUP remove the one being written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nuvreduc/container.hpp"

namespace nuvreduc::tool {

// The cause of the last failed system call, as text.
std::string SystemError();

bool IsTerminal(int fd);

// Reads an fd to its end; short reads from pipes are joined up.
class FdSource final : public container::ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    bool Read(std::span<uint8_t> buffer, size_t* got, std::string* why) override;

private:
    int fd_;
};

// Reads `source` to its end into *bytes.
bool ReadWhole(container::ByteSource& source, std::vector<uint8_t>* bytes, std::string* why);

// An open input: a regular file, a pipe, or standard input.
struct InputFile {
    int fd = -1;
    std::string name;  // as messages show it
    bool isStdin = false;
    bool isRegular = false;
    uint64_t size = 0;  // regular files only
    unsigned mode = 0644;
    uint64_t device = 0, inode = 0;
    ~InputFile();
};

// Opens `path` ("-" is standard input); refuses directories.
bool OpenInput(const std::string& path, InputFile* input, std::string* why);

// Writes everything, retrying after short writes and EINTR.
bool WriteAll(int fd, std::span<const uint8_t> bytes, std::string* why);

// An output: standard output, or a file written under a temporary name.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Standard output.
    void OpenStdout();
    // `path`, which must not exist unless `force`; must not be `input`.
    bool Open(const std::string& path, bool force, const InputFile* input, std::string* why);

    bool write(std::span<const uint8_t> bytes);  // buffered
    // Flushes, closes and renames the file into place.
    bool commit(std::string* why);
    // Drops the temporary file.
    void abandon();

    const std::string& name() const { return name_; }
    const std::string& writeError() const { return writeError_; }
    uint64_t bytesWritten() const { return written_; }

private:
    bool flushBuffer();

    int fd_ = -1;
    bool isStdout_ = false;
    std::string name_, tempName_;
    std::vector<uint8_t> buffer_;
    std::string writeError_;
    uint64_t written_ = 0;
    unsigned mode_ = 0644;
};

// Removes the file at `path`; false with *why on failure.
bool RemoveFile(const std::string& path, std::string* why);

}  // namespace nuvreduc::tool
