// command_support.cpp - what the tool's commands share: messages, the
// stream parameters the options ask for, and the list of inputs
#include <cstdio>

#include "commands.hpp"
#include "file_io.hpp"
#include "printable.hpp"

namespace nuvreduc::tool {

namespace {

// Set by ReportSkipped and read by ExitStatus; it is not cleared between inputs, so one skip marks
// the whole run.
bool gSkipped = false;

}  // namespace

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size test must come first, since the unsigned subtraction would wrap for a shorter text.
    // For "a.nuvr" and ".nuvr", 6 - 5 = 1, so five characters are compared from index 1.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Messages name files, and names may hold any byte: each message is
// printed with its control characters escaped.
void ReportError(const std::string& message) { std::fprintf(stderr, "nuvreduc: %s\n", Printable(message).c_str()); }
void ReportError(const Status& status) { ReportError(status.message()); }
void ReportWarning(const std::string& message) {
    std::fprintf(stderr, "nuvreduc: warning: %s\n", Printable(message).c_str());
}

void ReportSkipped(const std::string& message, int verbosity) {
    // Recorded before the verbosity test, so a silenced warning still changes the exit status.
    gSkipped = true;
    if (verbosity >= 1) ReportWarning(message);
}

// Call this after the last input: listing a tree or keeping an input under --rm can still set
// gSkipped.
int ExitStatus(bool allOk) { return !allOk ? 1 : gSkipped ? 2 : 0; }

int32_t FormatOf(const Options& options) { return options.format; }

Status ParamsFromOptions(const Options& options, int32_t format, std::optional<uint64_t> knownSize,
                         StreamParams* params) {
    StreamParams p;
    p.version = format;
    p.level = options.level;
    p.windowLog = options.windowLog;
    // Only an explicit REDUCER_V2 drops the table option; format 0 still passes it on.
    p.tableLog = format == REDUCER_V2 ? 0 : options.tableLog;
    p.maxPacket = options.maxPacket;
    return ResolveParams(p, params, knownSize);
}

std::vector<InputName> InputsOf(const Options& options, const std::string& suffix, bool keepSuffix) {
    if (options.inputs.empty()) return {{"-", std::nullopt}};
    std::vector<InputName> inputs;
    for (const auto& path : options.inputs) {
        // IsDirectory is false for a symbolic link to a directory, so such a link stays in the
        // list as a plain path.
        if (!options.recursive || path == "-" || !IsDirectory(path)) {
            inputs.push_back({path, std::nullopt});
            continue;
        }
        std::vector<InputName> files;
        std::vector<Status> skipped;
        ListTree(path, &files, &skipped);
        for (const Status& status : skipped) ReportSkipped(status.message() + " (skipped)", options.verbosity);
        // The suffix filters only files found in a tree; a path given directly is listed whatever
        // its name.
        for (auto& file : files)
            if (suffix.empty() || EndsWith(file.path, suffix) == keepSuffix) inputs.push_back(std::move(file));
    }
    return inputs;
}

Status CheckStdin(const Options& options, bool isStdin) {
    if (isStdin && !options.force && StdinIsTerminal())
        return Status::Error(kBadOption, "stdin is a terminal; give a file, or use -f to read it");
    return Status();
}

}  // namespace nuvreduc::tool
