// file_commands.cpp - compress, decompress and test, file by file
//
// Output names follow lz4 and zstd: FILE -> FILE.nuvr and back, standard
// output with -c, standard input and output for "-" or no file, -o for one
// input.  Compressed data goes to a terminal only with -c or -f; an
// existing file is overwritten only with -f; a failed job leaves no output
// file; an output file keeps its input's mode, times and, where permitted,
// owner.  --rm removes only the file that was read, once its output is on
// disk.
#include <cstdio>
#include <vector>

#include "commands.hpp"
#include "file_io.hpp"
#include "nuvreduc/container.hpp"
#include "printable.hpp"
#include "progress.hpp"

namespace nuvreduc::tool {

namespace {

// Compresses, decompresses or tests the inputs one at a time. For each one it opens the input,
// settles the output name, opens the output, runs the data through the container code, commits the
// output and last of all removes the input if asked. A step that fails reports its error and ends
// that input, while the others are still processed. The exit status is built from the results of
// all of them.
constexpr size_t kReadChunk = size_t{1} << 20;

// Where the output of `input` goes: "-" for standard output, "" with
// *status set when there is no sensible name.
std::string OutputNameFor(const Options& options, const std::string& input, bool compressing, Status* status) {
    if (options.toStdout) return "-";
    if (!options.output.empty()) return options.output;
    if (input == "-") return "-";
    if (compressing) return input + container::kSuffix;
    if (!EndsWith(input, container::kSuffix)) {
        *status = Status::Error(kBadOption,
                                input + ": unknown suffix (expected " + container::kSuffix + "); use -c or -o");
        return "";
    }
    return input.substr(0, input.size() - std::string(container::kSuffix).size());
}

// An output beside an input found in a tree goes to the folder the walk saw.
Status OpenOutput(const Options& options, const std::string& name, const InputName& from, const InputFile& input,
                  bool compressed, OutputFile* out) {
    const bool named = !options.output.empty();
    if (name != "-") return out->open(name, options.force, &input, named, named ? std::nullopt : from.folder);
    if (compressed && !options.toStdout && !options.force && StdoutIsTerminal())
        return Status::Error(kBadOption,
                             "stdout is a terminal; refusing to write compressed data to it (use -c or -f)");
    out->openStdout();
    return Status();
}

// Only an output file stands in for the input: what went to standard
// output, a device (-o /dev/null) or a FIFO may be gone, so the input stays.
// The output was committed durably (see Commit).
bool RemoveInputIfAsked(const Options& options, const InputFile& input, const OutputFile& out) {
    if (!options.removeInput || input.isStdin() || out.isStdout()) return true;
    if (out.isSpecial()) {
        if (options.verbosity >= 1)
            ReportWarning(input.name() + ": not removed: the output " + out.name() + " is not a regular file");
        return true;
    }
    std::string keptBecause;
    if (Status status = RemoveInput(input, &keptBecause); !status) return ReportError(status), false;
    if (!keptBecause.empty()) ReportSkipped(input.name() + ": not removed: " + keptBecause, options.verbosity);
    return true;
}

// An output that replaces its input (--rm) reaches the disk, data and name,
// before the input goes.
Status Commit(const Options& options, const InputFile& input, OutputFile& out) {
    return out.commit(options.removeInput && !input.isStdin());
}

// Summary lines go to standard error; when the output itself goes to
// standard output they need -v.
bool ShowSummary(const Options& options, const OutputFile& out, int level) {
    // Level 2 needs verbosity 2 for a file and 3 for standard output.
    return options.verbosity >= level + (out.isStdout() ? 1 : 0);
}

// A whole of zero, as with empty input, gives 0.00% instead of a division by zero.
std::string Percent(uint64_t part, uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

struct Totals {
    uint64_t in = 0, out = 0;
};

// Leaves the output uncommitted, so the caller can still drop it on an error. totals is filled in
// once the container is finished, and stays as it was if an earlier step fails.
Status Compress(const Options& options, const ReducerProcs& procs, InputFile& input, OutputFile& out,
                Totals* totals) {
    StreamParams params;
    // A pipe has no size known beforehand. Passing no size skips the search for a smaller version
    // 2 window, which would need one.
    const auto knownSize = input.facts().regular ? std::optional<uint64_t>(input.facts().size) : std::nullopt;
    if (Status status = ParamsFromOptions(options, FormatOf(options), knownSize, &params); !status) return status;
    Status status;
    auto writer = container::ContainerWriter::Create(
        params, [&out](std::span<const uint8_t> bytes) { return out.write(bytes); }, &status, &procs);
    if (!writer) return status;
    Progress progress(input.name(), input.facts().size, options.verbosity);
    std::vector<uint8_t> chunk(kReadChunk);
    for (;;) {
        size_t got = 0;
        if (status = input.Read(chunk, &got); !status)
            return Status::Error(status.code(), input.name() + ": read error: " + status.message());
        // An empty read is not passed on to the writer; the loop still goes on to finish the
        // container below.
        if (got != 0 && !(status = writer->write(std::span<const uint8_t>(chunk.data(), got)))) break;
        progress.update(input.bytesRead(), writer->bytesOut());
        // A read shorter than the chunk is taken as the end of the input. Input of exactly 1 MiB
        // therefore goes round twice: the second read gets 0 bytes, and finish runs then.
        if (got < chunk.size()) {
            status = writer->finish();
            break;
        }
    }
    // When the output itself failed, its own error says more than the writer's status, so it is
    // preferred.
    if (!status) return out.writeError().ok() ? Status::Error(status.code(), input.name() + ": " + status.message())
                                              : out.writeError();
    *totals = Totals{writer->bytesIn(), writer->bytesOut()};
    // Comes after the whole input has been read; a failure here keeps the caller from committing
    // the output and removing the input.
    return input.checkUnchanged();
}

bool CompressOne(const Options& options, const ReducerProcs& procs, const InputName& name) {
    const std::string& path = name.path;
    InputFile input;
    Status status = input.open(path, !options.recursive, name.folder);
    if (status) status = CheckStdin(options, input.isStdin());
    if (!status) return ReportError(status), false;
    const std::string outputName = OutputNameFor(options, path, true, &status);
    OutputFile out;
    if (status = OpenOutput(options, outputName, name, input, true, &out); !status) return ReportError(status), false;
    Totals totals;
    if (status = Compress(options, procs, input, out, &totals); !status) return ReportError(status), false;
    if (status = Commit(options, input, out); !status) return ReportError(status), false;
    if (ShowSummary(options, out, 2))
        std::fprintf(stderr, "%s: %llu -> %llu bytes (%s), %s\n", Printable(input.name()).c_str(),
                     static_cast<unsigned long long>(totals.in), static_cast<unsigned long long>(totals.out),
                     Percent(totals.out, totals.in).c_str(), Printable(out.name()).c_str());
    return RemoveInputIfAsked(options, input, out);
}

bool DecompressOne(const Options& options, const ReducerProcs& procs, const InputName& name, bool testOnly) {
    const std::string& path = name.path;
    InputFile input;
    Status status = input.open(path, !options.recursive, name.folder);
    if (status) status = CheckStdin(options, input.isStdin());
    if (!status) return ReportError(status), false;
    OutputFile out;
    std::string outputName;
    if (!testOnly) {
        outputName = OutputNameFor(options, path, false, &status);
        if (outputName.empty()) return ReportError(status), false;
        if (status = OpenOutput(options, outputName, name, input, false, &out); !status)
            return ReportError(status), false;
    }
    Progress progress(input.name(), input.facts().size, options.verbosity, false);
    container::ReadOptions readOptions;
    readOptions.procs = &procs;
    uint64_t produced = 0;
    ByteSink sink = [&](std::span<const uint8_t> bytes) {
        produced += bytes.size();
        progress.update(input.bytesRead(), produced);
        return testOnly || out.write(bytes);
    };
    container::ContainerSummary summary;
    status = container::ReadContainer(input, input.name(), sink, readOptions, &summary);
    progress.finish();
    if (!status) {
        ReportError(status.code() == ErrorCode::kSinkFailed ? out.writeError() : status);
        return false;
    }
    if (testOnly) {
        if (options.verbosity >= 3)
            std::fprintf(stderr, "%s: OK (%llu bytes)\n", Printable(input.name()).c_str(),
                         static_cast<unsigned long long>(summary.contentBytes));
        return true;
    }
    if (status = Commit(options, input, out); !status) return ReportError(status), false;
    if (options.verbosity >= 3)
        std::fprintf(stderr, "%s: %llu bytes, %s\n", Printable(input.name()).c_str(),
                     static_cast<unsigned long long>(summary.contentBytes), Printable(out.name()).c_str());
    return RemoveInputIfAsked(options, input, out);
}

bool CheckOutputOption(const Options& options, size_t inputs) {
    // The count is taken after folders have been expanded, so -r on a folder with two matching
    // files is refused as well.
    if (!options.output.empty() && inputs > 1) {
        ReportError("-o takes one input file, got " + std::to_string(inputs));
        return false;
    }
    return true;
}

}  // namespace

int CompressFiles(const Options& options, const ReducerProcs& procs) {
    // Parameters are checked before any output exists.
    StreamParams params;
    if (Status status = ParamsFromOptions(options, FormatOf(options), std::nullopt, &params); !status)
        return ReportError(status), 1;
    bool allOk = true;
    const auto inputs = InputsOf(options, container::kSuffix, false);
    if (!CheckOutputOption(options, inputs.size())) return 1;
    for (const auto& input : inputs) allOk &= CompressOne(options, procs, input);
    return ExitStatus(allOk);
}

int DecompressFiles(const Options& options, const ReducerProcs& procs) {
    bool allOk = true;
    const auto inputs = InputsOf(options, container::kSuffix, true);
    const bool testOnly = options.mode == Mode::kTest;
    if (!testOnly && !CheckOutputOption(options, inputs.size())) return 1;
    for (const auto& input : inputs) allOk &= DecompressOne(options, procs, input, testOnly);
    return ExitStatus(allOk);
}

}  // namespace nuvreduc::tool
