// file_io_windows.cpp - the nuvreduc tool's files on Windows (Win32 API)
//
// The promises are those of file_io.hpp with what Windows has in place of
// POSIX: a new output is written to a short hidden name in its folder and
// given its final name by MoveFileExW, which without force fails when that
// name exists and with force replaces a file whole; a console Ctrl handler
// removes the temporary file on Ctrl-C, Ctrl-Break and console close.
// Windows files have no POSIX permission bits or owner: an output takes its
// input's times and its read-only attribute.  Paths are UTF-8 in the tool
// and UTF-16 for the system; '/' and '\' both separate folders.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "file_io.hpp"
#include "file_io_common.hpp"

namespace nuvreduc::tool {

namespace {

// ReadFile and WriteFile take a 32-bit count.
constexpr DWORD kMaxTransfer = DWORD{1} << 30;

std::string SystemError(DWORD error = GetLastError()) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

Status FileError(const std::string& name, const std::string& what, DWORD error = GetLastError()) {
    return Status::Error(ErrorCode::kFileError, name + ": " + what + (what.empty() ? "" : ": ") + SystemError(error));
}

Status Refuse(const std::string& name, const std::string& why) {
    return Status::Error(ErrorCode::kFileError, name + ": " + why);
}

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t Keep(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }
bool IsOpen(intptr_t handle) { return handle != -1 && handle != 0; }

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string utf8(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The named temporary file being written, for the Ctrl handler, which runs
// on a thread of its own while the main thread may be writing: a fixed
// buffer that is set before the handle exists and cleared after the rename.
wchar_t gTempPath[32768];
volatile LONG gTempPathSet = 0;

// The file is open with FILE_SHARE_DELETE: it goes when the process ends
// and its handle closes.  The process ends as the default handler would
// end it, with the status that says it was interrupted.
BOOL WINAPI RemoveTempOnCtrl(DWORD) {
    if (InterlockedCompareExchange(&gTempPathSet, 0, 0)) DeleteFileW(gTempPath);
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void InstallCtrlHandler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(RemoveTempOnCtrl, TRUE);
}

void RememberTemp(const std::wstring& path) {
    InterlockedExchange(&gTempPathSet, 0);
    if (path.size() < sizeof gTempPath / sizeof gTempPath[0]) {
        std::copy(path.c_str(), path.c_str() + path.size() + 1, gTempPath);
        InterlockedExchange(&gTempPathSet, 1);
    }
}

void ForgetTemp() { InterlockedExchange(&gTempPathSet, 0); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// A folder that has a '\' gets one: the \\?\ form of a long path, which
// GetFinalPathNameByHandleW returns, takes no '/'.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || IsSeparator(folder.back()) || folder.back() == ':') return folder + name;
    return folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + name;
}

// FILETIME counts 100 ns from 1601; FileFacts keeps seconds and nanoseconds
// from 1970, as on POSIX systems.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kEpochTicks = 116444736000000000;

void FromFileTime(const FILETIME& time, int64_t* seconds, uint32_t* nanos) {
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) - kEpochTicks;
    int64_t s = ticks / kTicksPerSecond, rest = ticks % kTicksPerSecond;
    if (rest < 0) rest += kTicksPerSecond, --s;
    *seconds = s;
    *nanos = static_cast<uint32_t>(rest * 100);
}

FILETIME ToFileTime(int64_t seconds, uint32_t nanos) {
    const uint64_t ticks = static_cast<uint64_t>(seconds * kTicksPerSecond + nanos / 100 + kEpochTicks);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// The read-only attribute stands for the write permission bits.
constexpr uint32_t kWritableMode = 0666;
constexpr uint32_t kReadOnlyMode = 0444;

FileFacts FactsOf(HANDLE handle) {
    FileFacts f;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return f;
    f.regular = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    f.size = f.regular ? (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow : 0;
    f.mode = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? kReadOnlyMode : kWritableMode;
    FromFileTime(info.ftLastAccessTime, &f.accessSeconds, &f.accessNanos);
    FromFileTime(info.ftLastWriteTime, &f.modifySeconds, &f.modifyNanos);
    f.device = info.dwVolumeSerialNumber;
    f.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return f;
}

bool IsDirectoryHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Directories open only with FILE_FLAG_BACKUP_SEMANTICS, which lets them be
// recognised and refused.
HANDLE OpenExisting(const std::string& path, DWORD access) {
    return CreateFileW(Wide(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

// A short name in `folder` that no file has, made from random letters:
// the target's own name may already be as long as the system allows.
std::string FreshName(const std::string& folder) {
    static std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(GetCurrentProcessId()));
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".nuvr-";
    for (int i = 0; i < 10; ++i) name += letters[random() % (sizeof letters - 1)];
    return Join(folder, name);
}

bool IsReparsePoint(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void UseBinaryMode(int fd) { _setmode(fd, _O_BINARY); }

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

}  // namespace

bool StdinIsTerminal() { return IsTerminal(0); }
bool StdoutIsTerminal() { return IsTerminal(1); }
bool StderrIsTerminal() { return IsTerminal(2); }

InputFile::~InputFile() {
    if (IsOpen(handle_) && !isStdin_) CloseHandle(Handle(handle_));
}

// A tree's folders are not held open here: `folder` is not checked.
Status InputFile::open(const std::string& path, bool followLink, const std::optional<FolderId>&) {
    path_ = path;
    if (path == "-") {
        UseBinaryMode(0);
        handle_ = Keep(GetStdHandle(STD_INPUT_HANDLE));
        isStdin_ = true;
        name_ = "stdin";
        if (!IsOpen(handle_)) return Refuse(name_, "there is no standard input");
    } else {
        name_ = path;
        if (!followLink && IsReparsePoint(path)) return Refuse(path, "is a symbolic link; not followed under -r");
        const HANDLE handle = OpenExisting(path, GENERIC_READ);
        if (handle == INVALID_HANDLE_VALUE) return FileError(path, "");
        handle_ = Keep(handle);
        if (IsDirectoryHandle(handle)) return Refuse(name_, "is a directory (use -r for its files)");
    }
    facts_ = FactsOf(Handle(handle_));
    return Status();
}

Status InputFile::Read(std::span<uint8_t> buffer, size_t* got) {
    size_t total = 0;
    while (total < buffer.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(buffer.size() - total, kMaxTransfer));
        if (!ReadFile(Handle(handle_), buffer.data() + total, want, &n, nullptr)) {
            const DWORD error = GetLastError();
            // A pipe whose writer has closed it is at its end.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
            *got = total;
            bytesRead_ += total;
            return Status::Error(ErrorCode::kReadFailed, SystemError(error));
        }
        if (n == 0) break;
        total += n;
    }
    *got = total;
    bytesRead_ += total;
    return Status();
}

Status InputFile::checkUnchanged() const {
    if (!facts_.regular) return Status();
    LARGE_INTEGER size{};
    const uint64_t now =
        GetFileSizeEx(Handle(handle_), &size) ? static_cast<uint64_t>(size.QuadPart) : bytesRead_;
    if (bytesRead_ == facts_.size && now == facts_.size) return Status();
    return ChangedWhileRead(name_, facts_.size, bytesRead_, now);
}

void OutputFile::openStdout() {
    UseBinaryMode(1);
    std::fflush(stdout);
    kind_ = Kind::kStdout;
    handle_ = Keep(GetStdHandle(STD_OUTPUT_HANDLE));
    name_ = "stdout";
    buffer_.reserve(kOutputBufferBytes);
}

// As on POSIX systems, a link is a name to replace (MoveFileExW replaces
// the link, not its target), and leads on only from a name the user gave
// to a device or pipe.
Status OutputFile::open(const std::string& path, bool force, const InputFile* input, bool named,
                        const std::optional<FolderId>&) {
    name_ = target_ = path;
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    const DWORD missing = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
    // Devices such as NUL and CON have no attributes on some systems.
    const HANDLE existing = OpenExisting(path, FILE_READ_ATTRIBUTES);
    if (existing != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(existing);
        const FileFacts facts = FactsOf(existing);
        const bool isDirectory = IsDirectoryHandle(existing);
        const bool isLink = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        CloseHandle(existing);
        const bool special = type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
        if (isLink && !(named && special)) {
            if (!force) return Refuse(path, "already exists (a symbolic link); use -f to replace the link");
        } else if (type == FILE_TYPE_DISK && input && !input->isStdin() && facts.device == input->facts().device &&
            facts.inode == input->facts().inode)
            return Refuse(path, "is the input file itself");
        if (isDirectory && !isLink) return Refuse(path, "is a directory");
        if (special && !(isLink && !named)) {
            const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                              0, nullptr);
            if (handle == INVALID_HANDLE_VALUE) return FileError(path, "");
            handle_ = Keep(handle);
            kind_ = Kind::kInPlace;
            special_ = true;
            buffer_.reserve(kOutputBufferBytes);
            return Status();
        }
        if (!force) return Refuse(path, "already exists; use -f to overwrite");
    } else if (missing == ERROR_SUCCESS) {
        const DWORD error = GetLastError();
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return FileError(path, "", error);
        if (!force) return Refuse(path, "already exists (a symbolic link); use -f to replace the link");
    } else if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) {
        return FileError(path, "", missing);
    }
    replace_ = force;
    InstallCtrlHandler();
    const std::string folder = FolderOf(target_);
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        tempName_ = FreshName(folder);
        // Remembered only once it is ours: the handler must never remove
        // a file of that name that another program made.
        const std::wstring wide = Wide(tempName_);
        handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            RememberTemp(wide);
            break;
        }
        const DWORD error = GetLastError();
        tempName_.clear();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100)
            return FileError(path, "cannot create a file in " + folder, error);
    }
    handle_ = Keep(handle);
    kind_ = Kind::kNewFile;
    copyFacts_ = input && !input->isStdin() && input->facts().regular;
    facts_ = copyFacts_ ? input->facts() : FileFacts{};
    if (!copyFacts_) facts_.mode = kWritableMode;
    buffer_.reserve(kOutputBufferBytes);
    return Status();
}

bool OutputFile::flushBuffer() {
    if (buffer_.empty()) return writeError_.ok();
    std::span<const uint8_t> rest(buffer_);
    while (!rest.empty() && writeError_.ok()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(rest.size(), kMaxTransfer));
        if (!WriteFile(Handle(handle_), rest.data(), want, &n, nullptr)) writeError_ = FileError(name_, "write error");
        else rest = rest.subspan(n);
    }
    buffer_.clear();
    return writeError_.ok();
}

// The data and the times reach the disk before the file takes its name, so
// the name never stands for a file that a crash could leave short, and
// MOVEFILE_WRITE_THROUGH returns once the rename is on disk: every commit
// is durable here.  The handle is closed before the attributes are set and
// the file renamed, both by name.
Status OutputFile::giveName(bool) {
    const HANDLE handle = Handle(handle_);
    if (!FlushFileBuffers(handle)) return FileError(name_, "cannot flush");
    if (copyFacts_) {
        const FILETIME access = ToFileTime(facts_.accessSeconds, facts_.accessNanos);
        const FILETIME modify = ToFileTime(facts_.modifySeconds, facts_.modifyNanos);
        if (!SetFileTime(handle, nullptr, &access, &modify)) return FileError(name_, "cannot set the times");
    }
    CloseHandle(handle);
    handle_ = -1;
    const std::wstring temp = Wide(tempName_);
    const DWORD attributes = (facts_.mode & 0222) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    if (!SetFileAttributesW(temp.c_str(), attributes)) return FileError(name_, "cannot set the attributes");
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace_ ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temp.c_str(), Wide(target_).c_str(), flags)) {
        const DWORD error = GetLastError();
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that it can be removed
        if (!replace_ && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            return Refuse(name_, "was created while nuvreduc was running; not overwritten (use -f to overwrite)");
        return FileError(name_, replace_ ? "cannot rename the new file into place" : "cannot name the new file",
                         error);
    }
    ForgetTemp();
    tempName_.clear();
    return Status();
}

Status CloseFile(intptr_t handle, const std::string& name) {
    if (CloseHandle(Handle(handle))) return Status();
    return FileError(name, "");
}

void RemoveTemp(intptr_t, const std::string& tempName) {
    DeleteFileW(Wide(tempName).c_str());
    ForgetTemp();
}

// The name is opened without following a link and compared by volume and
// file index with what was read; between that and DeleteFileW the name
// could still change hands, as on POSIX systems.
Status RemoveInput(const InputFile& input, std::string* keptBecause) {
    const FileFacts& read = input.facts();
    const HANDLE now = CreateFileW(Wide(input.path()).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    FileFacts facts;
    if (now != INVALID_HANDLE_VALUE) {
        facts = FactsOf(now);
        CloseHandle(now);
    }
    if (!read.regular) *keptBecause = "it is not a regular file";
    else if (!facts.regular || IsReparsePoint(input.path()) || facts.device != read.device || facts.inode != read.inode)
        *keptBecause = "its name now stands for another file";
    if (!keptBecause->empty()) return Status();
    if (DeleteFileW(Wide(input.path()).c_str())) return Status();
    return FileError(input.name(), "cannot remove");
}

bool IsDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Reparse points (symbolic links, junctions) are not followed, as lstat
// would not follow them.
void ListTree(const std::string& folder, std::vector<InputName>* files, std::vector<Status>* skipped) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(Wide(Join(folder, "*")).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return skipped->push_back(FileError(folder, ""));
    struct Entry {
        std::string name;
        DWORD attributes;
    };
    std::vector<Entry> entries;
    do {
        const std::string name = Utf8(entry.cFileName);
        if (name != "." && name != "..") entries.push_back({name, entry.dwFileAttributes});
    } while (FindNextFileW(find, &entry));
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) skipped->push_back(FileError(folder, "", error));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const auto& e : entries) {
        if (e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        const std::string path = Join(folder, e.name);
        if (e.attributes & FILE_ATTRIBUTE_DIRECTORY) ListTree(path, files, skipped);
        else if (!(e.attributes & FILE_ATTRIBUTE_DEVICE)) files->push_back({path, std::nullopt});
    }
}

}  // namespace nuvreduc::tool
