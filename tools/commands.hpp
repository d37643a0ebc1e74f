// commands.hpp - the operations of the nuvreduc tool, one per mode
//
// Each takes the parsed options and the reducer table to work with (the
// built-in core's, or a loaded module's), works through every input, and
// returns the exit status, gzip's: 0 when every input succeeded, 1 after
// any error, else 2 after a warning that something was skipped or kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "nuvreduc.h"
#include "nuvreduc/stream.hpp"
#include "options.hpp"

namespace nuvreduc::tool {

int CompressFiles(const Options& options, const ReducerProcs& procs);
int DecompressFiles(const Options& options, const ReducerProcs& procs);  // -d and -t
int ListFiles(const Options& options);
int InspectFiles(const Options& options, const ReducerProcs& procs);
int BenchFiles(const Options& options, const ReducerProcs& procs);

// "nuvreduc: " + message, on standard error.
void ReportError(const std::string& message);
void ReportError(const Status& status);
void ReportWarning(const std::string& message);
// A warning that the tool left something undone (an entry of a tree it
// could not read, an input --rm kept): shown unless -qq, and the exit
// status becomes 2 unless an error made it 1.
void ReportSkipped(const std::string& message, int verbosity);
// 1 unless allOk, else 2 after ReportSkipped, else 0.
int ExitStatus(bool allOk);

// The stream parameters that the options ask for, resolved, for `format`
// (REDUCER_V1, REDUCER_V2, or 0 for the library's default).  An input of
// `knownSize` bytes lets the defaults fit version 2's ring to it
// (ResolveParams): a small file then needs a small state block.
Status ParamsFromOptions(const Options& options, int32_t format, std::optional<uint64_t> knownSize,
                         StreamParams* params);

// The format that compression asks for: --format, or 0 for the library's
// default (version 1).
int32_t FormatOf(const Options& options);

// The inputs on the command line ("-" when there are none); with -r, the
// files under each directory instead of the directory (`suffix`, when not
// empty, keeps only the names that end in it or, with `keepSuffix` false,
// only those that do not).  Each entry of a tree that cannot be read is
// reported with ReportSkipped, and the rest is listed.
std::vector<InputName> InputsOf(const Options& options, const std::string& suffix, bool keepSuffix);

bool EndsWith(const std::string& text, const std::string& suffix);

// Refuses standard input from a terminal unless forced.
Status CheckStdin(const Options& options, bool isStdin);

}  // namespace nuvreduc::tool
