// file_commands.cpp - compress, decompress and test, file by file
//
// Output names follow lz4 and zstd: FILE -> FILE.nuvr and back, standard
// output with -c, standard input and output for "-" or no file, -o for one
// input.  Compressed data never goes to a terminal; an existing file is
// overwritten only with -f; a failed job leaves no output file.
#include <cstdio>
#include <vector>

#include "commands.hpp"
#include "file_io.hpp"
#include "nuvreduc/container.hpp"
#include "progress.hpp"

namespace nuvreduc::tool {

namespace {

constexpr size_t kReadChunk = size_t{1} << 20;

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> InputsOf(const Options& options) {
    if (options.inputs.empty()) return {"-"};
    return options.inputs;
}

// Where the output of `input` goes: "-" for standard output, "" with *why
// set when there is no sensible name.
std::string OutputNameFor(const Options& options, const std::string& input, bool compressing, std::string* why) {
    if (options.toStdout) return "-";
    if (!options.output.empty()) return options.output;
    if (input == "-") return "-";
    if (compressing) return input + container::kSuffix;
    if (!EndsWith(input, container::kSuffix)) {
        *why = input + ": unknown suffix (expected " + container::kSuffix + "); use -c or -o";
        return "";
    }
    return input.substr(0, input.size() - std::string(container::kSuffix).size());
}

bool OpenOutput(const Options& options, const std::string& name, const InputFile& input, bool compressed,
                OutputFile* out, std::string* why) {
    if (name == "-") {
        if (compressed && IsTerminal(1)) {
            *why = "stdout is a terminal; refusing to write compressed data to it";
            return false;
        }
        out->OpenStdout();
        return true;
    }
    return out->Open(name, options.force, &input, why);
}

bool RemoveInputIfAsked(const Options& options, const InputFile& input, const std::string& outputName) {
    if (!options.removeInput || input.isStdin || outputName == "-") return true;
    std::string why;
    if (RemoveFile(input.name, &why)) return true;
    ReportError(why);
    return false;
}

std::string Percent(uint64_t part, uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

bool CompressOne(const Options& options, const ReducerProcs& procs, const std::string& path) {
    std::string why;
    InputFile input;
    if (!OpenInput(path, &input, &why)) return ReportError(why), false;
    const std::string outputName = OutputNameFor(options, path, true, &why);
    OutputFile out;
    if (!OpenOutput(options, outputName, input, true, &out, &why)) return ReportError(why), false;

    container::ContainerError error;
    auto writer = container::ContainerWriter::Create(
        ParamsFromOptions(options, options.version ? options.version : REDUCER_V2),
        [&out](std::span<const uint8_t> bytes) { return out.write(bytes); }, &error, &procs);
    if (!writer) return ReportError(input.name + ": " + error.message), false;

    FdSource source(input.fd);
    Progress progress(input.name, input.size, options.verbosity);
    std::vector<uint8_t> chunk(kReadChunk);
    for (;;) {
        size_t got = 0;
        if (!source.Read(chunk, &got, &why)) return ReportError(input.name + ": read error: " + why), false;
        if (got != 0 && !writer->write(std::span<const uint8_t>(chunk.data(), got), &error)) break;
        progress.update(writer->bytesIn(), writer->bytesOut());
        if (got < chunk.size()) {
            writer->finish(&error);
            break;
        }
    }
    progress.finish();
    if (error.code != container::ContainerErrorCode::kOk) {
        ReportError(out.writeError().empty() ? input.name + ": " + error.message : out.writeError());
        return false;
    }
    if (!out.commit(&why)) return ReportError(why), false;
    if (options.verbosity >= 2)
        std::fprintf(stderr, "%s: %llu -> %llu bytes (%s), %s\n", input.name.c_str(),
                     static_cast<unsigned long long>(writer->bytesIn()),
                     static_cast<unsigned long long>(writer->bytesOut()),
                     Percent(writer->bytesOut(), writer->bytesIn()).c_str(), out.name().c_str());
    return RemoveInputIfAsked(options, input, outputName);
}

bool DecompressOne(const Options& options, const ReducerProcs& procs, const std::string& path, bool testOnly) {
    std::string why;
    InputFile input;
    if (!OpenInput(path, &input, &why)) return ReportError(why), false;
    OutputFile out;
    std::string outputName;
    if (!testOnly) {
        outputName = OutputNameFor(options, path, false, &why);
        if (outputName.empty()) return ReportError(why), false;
        if (!OpenOutput(options, outputName, input, false, &out, &why)) return ReportError(why), false;
    }
    FdSource source(input.fd);
    Progress progress(input.name, 0, options.verbosity, false);
    container::ReadOptions readOptions;
    readOptions.procs = &procs;
    uint64_t produced = 0;
    ByteSink sink = [&](std::span<const uint8_t> bytes) {
        produced += bytes.size();
        progress.update(produced, 0);
        return testOnly || out.write(bytes);
    };
    container::ContainerSummary summary;
    container::ContainerError error;
    const bool ok = container::ReadContainer(source, input.name, sink, readOptions, &summary, &error);
    progress.finish();
    if (!ok) {
        ReportError(error.code == container::ContainerErrorCode::kSinkFailed ? out.writeError() : error.message);
        return false;
    }
    if (testOnly) {
        if (options.verbosity >= 3)
            std::fprintf(stderr, "%s: OK (%llu bytes)\n", input.name.c_str(),
                         static_cast<unsigned long long>(summary.contentBytes));
        return true;
    }
    if (!out.commit(&why)) return ReportError(why), false;
    if (options.verbosity >= 3)
        std::fprintf(stderr, "%s: %llu bytes, %s\n", input.name.c_str(),
                     static_cast<unsigned long long>(summary.contentBytes), out.name().c_str());
    return RemoveInputIfAsked(options, input, outputName);
}

bool CheckOutputOption(const Options& options, size_t inputs) {
    if (!options.output.empty() && inputs > 1) {
        ReportError("-o takes one input file, got " + std::to_string(inputs));
        return false;
    }
    return true;
}

}  // namespace

int CompressFiles(const Options& options, const ReducerProcs& procs) {
    const auto inputs = InputsOf(options);
    if (!CheckOutputOption(options, inputs.size())) return 1;
    bool allOk = true;
    for (const auto& input : inputs) allOk &= CompressOne(options, procs, input);
    return allOk ? 0 : 1;
}

int DecompressFiles(const Options& options, const ReducerProcs& procs) {
    const auto inputs = InputsOf(options);
    const bool testOnly = options.mode == Mode::kTest;
    if (!testOnly && !CheckOutputOption(options, inputs.size())) return 1;
    bool allOk = true;
    for (const auto& input : inputs) allOk &= DecompressOne(options, procs, input, testOnly);
    return allOk ? 0 : 1;
}

}  // namespace nuvreduc::tool
