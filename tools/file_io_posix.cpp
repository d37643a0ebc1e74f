// file_io_posix.cpp - the nuvreduc tool's files on POSIX systems (Linux
// first: O_TMPFILE, linkat and renameat2 where the file system has them)
//
// Every name is made, replaced and removed relative to a descriptor of its
// folder, opened once (O_PATH): what happens to the path's folders later,
// a folder renamed or swapped for a link, cannot move the work elsewhere.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "file_io.hpp"
#include "file_io_common.hpp"

namespace nuvreduc::tool {

namespace {

// Reads inputs through plain descriptors and builds each new output out of sight in its final
// folder, so that one link or rename makes it appear. OutputFile::open picks the way of writing,
// flushBuffer sends the data, and commit calls giveName to set owner, mode, times and name in that
// order. A failed commit and the destructor both end in abandon, which removes a temporary name
// still held. The same name is kept in a global for the signal handler, so RememberTemp and
// ForgetTemp must follow each change of it.
std::string SystemError(int error = errno) { return std::strerror(error); }

// The default argument takes errno at the call, so nothing that may change errno should come
// between the failed system call and this one. An empty `what` leaves just the name and the
// system's reason.
Status FileError(const std::string& name, const std::string& what, int error = errno) {
    return Status::Error(ErrorCode::kFileError, name + ": " + what + (what.empty() ? "" : ": ") + SystemError(error));
}

Status Refuse(const std::string& name, const std::string& why) {
    return Status::Error(ErrorCode::kFileError, name + ": " + why);
}

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// The named temporary file being written, for the signal handler: a fixed
// buffer, since a handler may call only async-signal-safe functions.
char gTempPath[4096];
volatile sig_atomic_t gTempPathSet = 0;

// The default action is restored and the signal raised again, so the parent process sees a death
// by that signal and not a normal exit. The signal is blocked while its handler runs and takes
// effect on return.
extern "C" void RemoveTempAndExit(int signal) {
    if (gTempPathSet) unlink(gTempPath);
    struct sigaction deflt{};
    deflt.sa_handler = SIG_DFL;
    sigaction(signal, &deflt, nullptr);
    raise(signal);
}

// Signals that the caller chose to ignore (nohup, trap '' INT) stay ignored.
void InstallSignalHandlers() {
    // Every new output file calls this, but the handlers are set once per process.
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old{};
        if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action{};
        action.sa_handler = RemoveTempAndExit;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

void RememberTemp(const std::string& path) {
    // The flag is down while the path is copied, so the handler does not take a half-written path.
    // A path that does not fit with its final zero is not remembered, and then only abandon
    // removes the file.
    gTempPathSet = 0;
    if (path.size() < sizeof gTempPath) {
        std::memcpy(gTempPath, path.c_str(), path.size() + 1);
        gTempPathSet = 1;
    }
}

void ForgetTemp() { gTempPathSet = 0; }

// "out" gives ".", "/out" gives "/" and "a/b/out" gives "a/b", so the result can always be opened
// as a folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The last part of `path`, the name within its folder ("." for a folder).
std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base.empty() ? "." : base;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + (folder.ends_with('/') ? "" : "/") + name;
}

// The folder of `path`, opened to find, make and remove names in; with
// `expected`, it must be the folder that a walk of the tree saw.
Status OpenFolder(const std::string& path, const std::string& name, const std::optional<FolderId>& expected,
                  intptr_t* folder) {
    const int fd = ::open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FileError(name, "cannot open its folder");
    *folder = fd;
    struct stat st{};
    if (!expected || (fstat(fd, &st) == 0 && st.st_dev == expected->device && st.st_ino == expected->inode))
        return Status();
    return Refuse(name, "its folder was replaced while nuvreduc ran; not followed");
}

// A new name lasts a crash only once the folder that holds it is synced.
Status SyncFolder(int folder, const std::string& name) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FileError(name, "cannot open its folder to sync it");
    const int synced = fsync(fd);
    const int error = errno;
    ::close(fd);
    return synced == 0 ? Status() : FileError(name, "cannot sync its folder", error);
}

FileFacts FactsOf(const struct stat& st) {
    FileFacts f;
    f.regular = S_ISREG(st.st_mode);
    f.size = f.regular ? static_cast<uint64_t>(st.st_size) : 0;
    // The mask keeps the set-id and sticky bits along with the nine permission bits; giveName may
    // drop the set-id bits later.
    f.mode = st.st_mode & 07777;
    f.owner = st.st_uid;
    f.group = st.st_gid;
    f.accessSeconds = st.st_atim.tv_sec;
    f.accessNanos = static_cast<uint32_t>(st.st_atim.tv_nsec);
    f.modifySeconds = st.st_mtim.tv_sec;
    f.modifyNanos = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    f.device = st.st_dev;
    f.inode = st.st_ino;
    return f;
}

uint32_t DefaultMode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A short name made from random letters, for a file that has no name yet:
// the target's own name may already be as long as the system allows.
std::string FreshName() {
    static std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(getpid()));
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".nuvr-";
    for (int i = 0; i < 10; ++i) name += letters[random() % (sizeof letters - 1)];
    return name;
}

// An unnamed file gets its name through its entry in /proc/self/fd, so where that folder cannot be
// searched, open must start with a named file instead.
bool AnonymousFilesWork() { return access("/proc/self/fd", X_OK) == 0; }

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Renames `from` to `to` in `folder` unless `to` exists: renameat2 where
// the file system has it, else a hard link and the removal of the old name.
int RenameNoReplace(int folder, const std::string& from, const std::string& to) {
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return -1;
    unlinkat(folder, from.c_str(), 0);
    return 0;
}

// The regular files of the open folder `fd` (which it takes over) and of
// the folders in it, each opened from its parent without following a link.
void ListFolder(int fd, const std::string& folder, std::vector<InputName>* files, std::vector<Status>* skipped) {
    struct stat self{};
    DIR* dir = fstat(fd, &self) == 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        skipped->push_back(FileError(folder, ""));
        ::close(fd);
        return;
    }
    const FolderId id{static_cast<uint64_t>(self.st_dev), static_cast<uint64_t>(self.st_ino)};
    std::vector<std::string> names;
    while (const struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string path = JoinPath(folder, name);
        struct stat st{};
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            skipped->push_back(FileError(path, ""));
        } else if (S_ISDIR(st.st_mode)) {
            const int sub = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) skipped->push_back(FileError(path, ""));
            else ListFolder(sub, path, files, skipped);
        } else if (S_ISREG(st.st_mode)) {
            files->push_back({path, id});
        }
    }
    closedir(dir);
}

}  // namespace

bool StdinIsTerminal() { return isatty(0) == 1; }
bool StdoutIsTerminal() { return isatty(1) == 1; }
bool StderrIsTerminal() { return isatty(2) == 1; }

InputFile::~InputFile() {
    if (handle_ >= 0 && !isStdin_) ::close(Fd(handle_));
    if (folder_ >= 0) ::close(Fd(folder_));
}

Status InputFile::open(const std::string& path, bool followLink, const std::optional<FolderId>& folder) {
    path_ = path;
    if (path == "-") {
        handle_ = 0;
        isStdin_ = true;
        name_ = "stdin";
    } else {
        name_ = path;
        if (Status status = OpenFolder(path, name_, folder, &folder_); !status) return status;
        const int fd = ::openat(Fd(folder_), BaseOf(path).c_str(),
                                O_RDONLY | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
        if (fd < 0 && errno == ELOOP && !followLink) return Refuse(path, "is a symbolic link; not followed under -r");
        if (fd < 0) return FileError(path, "");
        handle_ = fd;
    }
    struct stat st{};
    if (fstat(Fd(handle_), &st) != 0) return FileError(name_, "");
    if (S_ISDIR(st.st_mode)) return Refuse(name_, "is a directory (use -r for its files)");
    facts_ = FactsOf(st);
    return Status();
}

Status InputFile::Read(std::span<uint8_t> buffer, size_t* got) {
    size_t total = 0;
    // A pipe may hand over fewer bytes than asked for. The loop goes on until the buffer is full
    // or the input ends, because readAll takes a short count as the end.
    while (total < buffer.size()) {
        const ssize_t n = ::read(Fd(handle_), buffer.data() + total, buffer.size() - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            *got = total;
            bytesRead_ += total;
            return Status::Error(ErrorCode::kReadFailed, SystemError());
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    *got = total;
    bytesRead_ += total;
    return Status();
}

Status InputFile::checkUnchanged() const {
    if (!facts_.regular) return Status();
    struct stat st{};
    // If the size cannot be had, the bytes read stand in for it. A file of 1000 bytes at open,
    // read to 1000 and now 1200 long, is an error.
    const uint64_t now = fstat(Fd(handle_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : bytesRead_;
    if (bytesRead_ == facts_.size && now == facts_.size) return Status();
    return ChangedWhileRead(name_, facts_.size, bytesRead_, now);
}

void OutputFile::openStdout() {
    kind_ = Kind::kStdout;
    handle_ = 1;
    name_ = "stdout";
    buffer_.reserve(kOutputBufferBytes);
}

// A symbolic link leads to its target only for a name the user gave, and
// only to a device or FIFO (-o /dev/stdout); any other link is a name to
// replace, never a way to another file.
Status OutputFile::open(const std::string& path, bool force, const InputFile* input, bool named,
                        const std::optional<FolderId>& folder) {
    name_ = path;
    if (Status status = OpenFolder(path, name_, folder, &folder_); !status) return status;
    const int at = Fd(folder_);
    target_ = BaseOf(path);
    struct stat link{}, st{};
    if (fstatat(at, target_.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
        st = link;
        const bool isLink = S_ISLNK(link.st_mode);
        if (isLink && named && fstatat(at, target_.c_str(), &st, 0) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
            // written in place below
        } else if (isLink) {
            if (!force) return Refuse(path, "already exists (a symbolic link); use -f to replace the link");
            st = link;
        }
        if (input && !input->isStdin() && st.st_dev == input->facts().device && st.st_ino == input->facts().inode)
            return Refuse(path, "is the input file itself");
        if (S_ISDIR(st.st_mode)) return Refuse(path, "is a directory");
        const bool inPlace = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
                             (S_ISBLK(st.st_mode) && force);
        if (S_ISBLK(st.st_mode) && !force) return Refuse(path, "is a block device; use -f to write to it");
        if (inPlace) {
            const int fd = ::openat(at, target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (isLink ? 0 : O_NOFOLLOW));
            if (fd < 0) return FileError(path, "");
            handle_ = fd;
            kind_ = Kind::kInPlace;
            special_ = true;
            buffer_.reserve(kOutputBufferBytes);
            return Status();
        }
        if (!force) return Refuse(path, "already exists; use -f to overwrite");
    } else if (errno != ENOENT) {
        return FileError(path, "");
    }
    replace_ = force;
    InstallSignalHandlers();
    int fd = AnonymousFilesWork() ? ::openat(at, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    anonymous_ = fd >= 0;
    for (int attempt = 0; !anonymous_ && fd < 0; ++attempt) {
        tempName_ = FreshName();
        fd = ::openat(at, tempName_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) break;
        tempName_.clear();
        if (errno != EEXIST || attempt == 100) return FileError(path, "cannot create a file in " + FolderOf(path));
    }
    if (!anonymous_) RememberTemp(JoinPath(FolderOf(path), tempName_));
    handle_ = fd;
    kind_ = Kind::kNewFile;
    copyFacts_ = input && !input->isStdin() && input->facts().regular;
    facts_ = copyFacts_ ? input->facts() : FileFacts{};
    if (!copyFacts_) facts_.mode = DefaultMode();
    buffer_.reserve(kOutputBufferBytes);
    return Status();
}

bool OutputFile::flushBuffer() {
    if (buffer_.empty()) return writeError_.ok();
    std::span<const uint8_t> rest(buffer_);
    while (!rest.empty() && writeError_.ok()) {
        // A write may take only part of the data, so the rest is offered again. The first error
        // stays in writeError_ and stops later writes.
        const ssize_t n = ::write(Fd(handle_), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) writeError_ = FileError(name_, "write error");
        else rest = rest.subspan(static_cast<size_t>(n));
    }
    // The buffer is emptied after a failure too: the unsent bytes are dropped, and commit reports
    // the error.
    buffer_.clear();
    return writeError_.ok();
}

// The owner first: changing it clears the set-id bits that the mode then
// sets.  When the owner may not be given, the set-id bits, which belong to
// it, are dropped, and the group alone may still be given.
Status OutputFile::giveName(bool durable) {
    const int fd = Fd(handle_);
    if (copyFacts_ && fchown(fd, facts_.owner, facts_.group) != 0) {
        facts_.mode &= ~uint32_t{06000};
        if (fchown(fd, static_cast<uid_t>(-1), facts_.group) != 0) {
            // The file keeps the user's own group.
        }
    }
    if (fchmod(fd, facts_.mode) != 0) return FileError(name_, "cannot set the mode");
    if (copyFacts_) {
        struct timespec times[2] = {};
        times[0].tv_sec = static_cast<time_t>(facts_.accessSeconds);
        times[0].tv_nsec = static_cast<long>(facts_.accessNanos);
        times[1].tv_sec = static_cast<time_t>(facts_.modifySeconds);
        times[1].tv_nsec = static_cast<long>(facts_.modifyNanos);
        if (futimens(fd, times) != 0) return FileError(name_, "cannot set the times");
    }
    if (durable && fsync(fd) != 0) return FileError(name_, "cannot sync");
    const auto taken = [this] {
        return Refuse(name_, "was created while nuvreduc was running; not overwritten (use -f to overwrite)");
    };
    if (anonymous_) {
        const std::string proc = ProcPath(fd);
        if (!replace_) {
            if (linkat(AT_FDCWD, proc.c_str(), Fd(folder_), target_.c_str(), AT_SYMLINK_FOLLOW) != 0)
                return errno == EEXIST ? taken() : FileError(name_, "cannot name the new file");
            return durable ? SyncFolder(Fd(folder_), name_) : Status();
        }
        // A file is replaced whole by renaming a second name over it.
        for (int attempt = 0;; ++attempt) {
            tempName_ = FreshName();
            if (linkat(AT_FDCWD, proc.c_str(), Fd(folder_), tempName_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
            tempName_.clear();
            if (errno != EEXIST || attempt == 100) return FileError(name_, "cannot name the new file");
        }
        RememberTemp(JoinPath(FolderOf(name_), tempName_));
    }
    if (!replace_) {
        if (RenameNoReplace(Fd(folder_), tempName_, target_) != 0)
            return errno == EEXIST ? taken() : FileError(name_, "cannot name the new file");
    } else if (renameat(Fd(folder_), tempName_.c_str(), Fd(folder_), target_.c_str()) != 0) {
        return FileError(name_, "cannot rename the new file into place");
    }
    ForgetTemp();
    tempName_.clear();
    if (durable) return SyncFolder(Fd(folder_), name_);
    return Status();
}

Status CloseFile(intptr_t handle, const std::string& name) {
    if (::close(Fd(handle)) == 0) return Status();
    return FileError(name, "");
}

void RemoveTemp(intptr_t folder, const std::string& tempName) {
    unlinkat(folder >= 0 ? Fd(folder) : AT_FDCWD, tempName.c_str(), 0);
    ForgetTemp();
}

// Between the check and the unlink the name could still change hands; no
// system call removes a name only if it holds a given inode, so the window
// is kept to these two calls.
Status RemoveInput(const InputFile& input, std::string* keptBecause) {
    const FileFacts& read = input.facts();
    const int folder = Fd(input.folderHandle());
    const std::string base = BaseOf(input.path());
    struct stat now{};
    if (!read.regular) *keptBecause = "it is not a regular file";
    else if (fstatat(folder, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
             now.st_dev != read.device || now.st_ino != read.inode)
        *keptBecause = "its name now stands for another file";
    if (!keptBecause->empty()) return Status();
    if (unlinkat(folder, base.c_str(), 0) == 0) return Status();
    return FileError(input.name(), "cannot remove");
}

bool IsDirectory(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ListTree(const std::string& folder, std::vector<InputName>* files, std::vector<Status>* skipped) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return skipped->push_back(FileError(folder, ""));
    ListFolder(fd, folder, files, skipped);
}

}  // namespace nuvreduc::tool
