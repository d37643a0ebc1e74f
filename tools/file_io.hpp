// file_io.hpp - files for the nuvreduc tool: inputs, buffered outputs that
// appear only when complete, and the walk of a directory tree
//
// This is the interface; file_io_posix.cpp implements it for POSIX systems
// and file_io_windows.cpp for Windows, with file_io_common.cpp the parts
// they share.  Windows keeps these promises with its own means (see
// file_io_windows.cpp): a hidden temporary name in place of a file with no
// name, its read-only attribute in place of permission bits, no owner.
//
// An output that is a new or a regular file is written to a file with no
// name (or, where the file system cannot make one, a short hidden name) in
// the folder of its final name, and given that name only on success, so an
// error or a signal never leaves a partial file behind.  Without force the
// final name is taken without replacing anything, so a file that appeared
// meanwhile stays as it is; with force a regular file is replaced whole.
// An output that is a character device or a FIFO is written in place, never
// replaced.  A symbolic link at the output is never written through: with
// force the link itself is replaced by the new file, and only a name the
// user gave (-o /dev/stdout) may lead through a link to a device or FIFO.
// Owner, group and mode are set on the new file's descriptor, never by name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nuvreduc/container.hpp"

namespace nuvreduc::tool {

bool StdinIsTerminal();
bool StdoutIsTerminal();
bool StderrIsTerminal();

// What an output takes over from its input: permission bits, times and,
// where permitted, owner and group.
struct FileFacts {
    bool regular = false;
    uint64_t size = 0;  // regular files only
    uint32_t mode = 0;  // permission bits
    uint32_t owner = 0, group = 0;
    int64_t accessSeconds = 0, modifySeconds = 0;
    uint32_t accessNanos = 0, modifyNanos = 0;
    uint64_t device = 0, inode = 0;
};

// A folder's device and inode as a walk of a tree saw it.  A file found in
// the tree is opened, and its output made, only in a folder that still has
// them: a folder swapped for a symbolic link after the walk is refused.
struct FolderId {
    uint64_t device = 0, inode = 0;
};

// An input as the command line or a tree walk names it.
struct InputName {
    std::string path;
    std::optional<FolderId> folder;  // found in a tree
};

// An open input: a file, a pipe, a device, or standard input ("-").
class InputFile final : public container::ByteSource {
public:
    InputFile() = default;
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Refuses directories, and with `followLink` false a symbolic link;
    // with `folder`, a file whose folder is not that one any more.
    Status open(const std::string& path, bool followLink = true, const std::optional<FolderId>& folder = {});
    // Reads as far as `buffer` goes or the input ends (kReadFailed on error).
    Status Read(std::span<uint8_t> buffer, size_t* got) override;
    // Reads to the end into *bytes; an input longer than `maxBytes` is
    // refused (a regular file by its size, before anything is read).
    Status readAll(std::vector<uint8_t>* bytes, uint64_t maxBytes);
    // For a regular file: an error when it was not read as long as it was
    // at open, or has another size now (it changed while it was read).
    Status checkUnchanged() const;

    const std::string& name() const { return name_; }  // as messages show it
    const std::string& path() const { return path_; }  // as opened
    intptr_t folderHandle() const { return folder_; }
    bool isStdin() const { return isStdin_; }
    const FileFacts& facts() const { return facts_; }
    uint64_t bytesRead() const { return bytesRead_; }

private:
    intptr_t handle_ = -1;
    intptr_t folder_ = -1;  // where the file was opened, for its removal (POSIX)
    bool isStdin_ = false;
    std::string name_, path_;
    FileFacts facts_;
    uint64_t bytesRead_ = 0;
};

// An output: standard output, a file that appears when committed, or a
// device or FIFO written in place.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void openStdout();
    // `path` must not be `input` itself.  An existing regular file or
    // symbolic link is replaced only with `force`.  `named` says that the
    // user gave the name (-o), so that a link to a device may lead there.
    // With `folder`, the output's folder must still be that one.
    Status open(const std::string& path, bool force, const InputFile* input, bool named,
                const std::optional<FolderId>& folder = {});

    bool write(std::span<const uint8_t> bytes);  // buffered; false once writing failed
    // Flushes, and gives a new file its name and the input's facts; with
    // `durable`, the file's data and its folder's entry reach the disk
    // before this returns.
    Status commit(bool durable = false);
    // Drops the unnamed file; a device keeps what it was sent.
    void abandon();

    const std::string& name() const { return name_; }
    bool isStdout() const { return kind_ == Kind::kStdout; }
    // A device or FIFO, written in place: the data went elsewhere, not to a file.
    bool isSpecial() const { return special_; }
    const Status& writeError() const { return writeError_; }

private:
    enum class Kind { kNone, kStdout, kInPlace, kNewFile };
    bool flushBuffer();
    Status giveName(bool durable);

    Kind kind_ = Kind::kNone;
    intptr_t handle_ = -1;
    intptr_t folder_ = -1;      // the folder of target_, where names are made (POSIX)
    bool replace_ = false;      // force: the final name may be replaced
    bool anonymous_ = false;    // the file has no name until commit
    std::string name_;          // as given, for messages
    std::string target_;        // the name to commit to (a link's file)
    std::string tempName_;      // a named temporary file, when not anonymous
    FileFacts facts_;           // to copy from the input
    bool copyFacts_ = false;
    bool special_ = false;
    std::vector<uint8_t> buffer_;
    Status writeError_;
};

// Removes the file that `input` read, and only that: a regular file that
// still has the same device and inode under the same name, checked just
// before the removal.  Otherwise the input stays and *keptBecause says why.
Status RemoveInput(const InputFile& input, std::string* keptBecause);

// A directory itself, not a symbolic link to one.
bool IsDirectory(const std::string& path);

// The regular files under `folder`, in name order, symbolic links not
// followed (each folder below `folder` is opened from its parent without
// following a link), each with the identity of the folder it was found in.
// An entry that cannot be read is added to *skipped, and the walk goes on
// with the rest.
void ListTree(const std::string& folder, std::vector<InputName>* files, std::vector<Status>* skipped);

}  // namespace nuvreduc::tool
