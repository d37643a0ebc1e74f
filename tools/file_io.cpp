// file_io.cpp - POSIX files for the nuvreduc tool
#include "file_io.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nuvreduc::tool {

namespace {

// Wraps file descriptors for the tool: full reads and writes, input facts, and output that appears
// under its final name only when complete. An output file is first written through a buffer to a
// temporary file beside its destination; commit renames it into place and abandon, also called by
// the destructor, deletes it. The temporary name is kept in a global as well, so that a signal
// handler can delete the file if the process is interrupted. One such name is remembered at a
// time.
constexpr size_t kOutputBufferBytes = 1 << 18;

// The temporary file being written, for the signal handler: a fixed buffer,
// since a handler may call only async-signal-safe functions (unlink).
char gTempPath[4096];
// Written by normal code and read by the handler, hence volatile sig_atomic_t. Nonzero means that
// gTempPath holds a complete, terminated name.
volatile sig_atomic_t gTempPathSet = 0;

extern "C" void RemoveTempAndExit(int signal) {
    if (gTempPathSet) unlink(gTempPath);
    ::signal(signal, SIG_DFL);
    // With the default action restored, raising the signal again ends the process by that signal,
    // so a parent sees the true cause.
    raise(signal);
}

void InstallSignalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, RemoveTempAndExit);
}

void RememberTemp(const std::string& path) {
    // Cleared before the copy, so a signal arriving midway does not unlink a half-written name. A
    // path that does not fit with its terminator is not remembered.
    gTempPathSet = 0;
    if (path.size() < sizeof gTempPath) {
        std::memcpy(gTempPath, path.c_str(), path.size() + 1);
        gTempPathSet = 1;
    }
}

void ForgetTemp() { gTempPathSet = 0; }

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

// Reads errno, so call it before another library call can change it.
std::string SystemError() { return std::strerror(errno); }

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool FdSource::Read(std::span<uint8_t> buffer, size_t* got, std::string* why) {
    size_t total = 0;
    // A pipe may return less than was asked for, so reading goes on until the buffer is full or
    // the input ends. A true result with a short count therefore means the end, which ReadWhole
    // relies on.
    while (total < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + total, buffer.size() - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            *why = SystemError();
            *got = total;
            return false;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    *got = total;
    return true;
}

bool ReadWhole(container::ByteSource& source, std::vector<uint8_t>* bytes, std::string* why) {
    constexpr size_t kChunk = size_t{1} << 20;
    for (;;) {
        const size_t before = bytes->size();
        bytes->resize(before + kChunk);
        size_t got = 0;
        const bool ok = source.Read(std::span<uint8_t>(bytes->data() + before, kChunk), &got, why);
        // Cuts the vector back to what arrived, also on an error. For a source of exactly 1 MiB, a
        // second round reads 0 bytes and ends the loop.
        bytes->resize(before + got);
        if (!ok) return false;
        if (got < kChunk) return true;
    }
}

InputFile::~InputFile() {
    // Descriptor 0 was not opened here, so it is left open.
    if (fd >= 0 && !isStdin) ::close(fd);
}

bool OpenInput(const std::string& path, InputFile* input, std::string* why) {
    if (path == "-") {
        input->fd = 0;
        input->isStdin = true;
        input->name = "stdin";
    } else {
        input->name = path;
        input->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (input->fd < 0) {
            *why = path + ": " + SystemError();
            return false;
        }
    }
    struct stat st{};
    if (fstat(input->fd, &st) != 0) {
        *why = input->name + ": " + SystemError();
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = input->name + ": is a directory";
        return false;
    }
    input->isRegular = S_ISREG(st.st_mode);
    // st_size is meaningful here for regular files; others get 0, so test isRegular before relying
    // on size.
    input->size = input->isRegular ? static_cast<uint64_t>(st.st_size) : 0;
    input->mode = st.st_mode & 0777;
    // Device and inode identify the file whatever path leads to it; OutputFile::Open compares
    // them.
    input->device = st.st_dev;
    input->inode = st.st_ino;
    return true;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes, std::string* why) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            *why = SystemError();
            return false;
        }
        // write may accept part of the data: if it takes 60 of 100 bytes, the next round offers
        // the other 40.
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::OpenStdout() {
    fd_ = 1;
    isStdout_ = true;
    name_ = "stdout";
    buffer_.reserve(kOutputBufferBytes);
}

bool OutputFile::Open(const std::string& path, bool force, const InputFile* input, std::string* why) {
    name_ = path;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        // Tested before force, so even -f cannot replace the input with its own output. stat
        // follows links, so another name for the same file is caught too.
        if (input && !input->isStdin && st.st_dev == input->device && st.st_ino == input->inode) {
            *why = path + ": is the input file itself";
            return false;
        }
        if (!force) {
            *why = path + ": already exists; use -f to overwrite";
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            *why = path + ": is a directory";
            return false;
        }
    }
    InstallSignalHandlers();
    std::string name = path;
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // The same folder means the same file system, which rename needs to replace the target in one
    // step. mkstemp overwrites the X's in place.
    std::string temp = FolderOf(path) + "/." + base + ".tmp-XXXXXX";
    fd_ = mkstemp(temp.data());
    if (fd_ < 0) {
        *why = path + ": cannot create a temporary file in " + FolderOf(path) + ": " + SystemError();
        return false;
    }
    tempName_ = temp;
    RememberTemp(tempName_);
    // mkstemp creates the file for its owner alone; commit applies this mode at the end.
    mode_ = input && input->isRegular ? input->mode : 0644;
    buffer_.reserve(kOutputBufferBytes);
    return true;
}

bool OutputFile::flushBuffer() {
    if (buffer_.empty()) return true;
    std::string why;
    const bool ok = WriteAll(fd_, buffer_, &why);
    // Emptied even after a failure; writeError_ then makes write refuse further data.
    buffer_.clear();
    if (!ok) writeError_ = name_ + ": write error: " + why;
    return ok;
}

bool OutputFile::write(std::span<const uint8_t> bytes) {
    if (!writeError_.empty() || fd_ < 0) return false;
    written_ += bytes.size();
    // Flushing first keeps the bytes in order, also when the block is large enough to bypass the
    // buffer below.
    if (buffer_.size() + bytes.size() > kOutputBufferBytes && !flushBuffer()) return false;
    if (bytes.size() >= kOutputBufferBytes) {
        std::string why;
        if (!WriteAll(fd_, bytes, &why)) {
            writeError_ = name_ + ": write error: " + why;
            return false;
        }
        return true;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
}

bool OutputFile::commit(std::string* why) {
    if (!flushBuffer()) {
        *why = writeError_;
        return false;
    }
    if (isStdout_) return true;
    if (fchmod(fd_, mode_) != 0 || ::close(fd_) != 0) {
        *why = name_ + ": " + SystemError();
        fd_ = -1;
        return false;
    }
    fd_ = -1;
    // Until this succeeds, an existing target is untouched. If it fails, tempName_ stays set and
    // abandon deletes the temporary file.
    if (::rename(tempName_.c_str(), name_.c_str()) != 0) {
        *why = name_ + ": cannot rename the temporary file into place: " + SystemError();
        return false;
    }
    ForgetTemp();
    tempName_.clear();
    return true;
}

// Harmless to repeat: after a commit or an earlier call, no descriptor or temporary name is left
// to act on.
void OutputFile::abandon() {
    if (isStdout_) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempName_.empty()) {
        ::unlink(tempName_.c_str());
        ForgetTemp();
        tempName_.clear();
    }
}

bool RemoveFile(const std::string& path, std::string* why) {
    if (::unlink(path.c_str()) == 0) return true;
    *why = path + ": cannot remove: " + SystemError();
    return false;
}

}  // namespace nuvreduc::tool
