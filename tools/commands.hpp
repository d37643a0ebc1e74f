// commands.hpp - the operations of the nuvreduc tool, one per mode
//
// Each takes the parsed options and the reducer table to work with (the
// built-in core's, or a loaded module's), works through every input, and
// returns the exit status: 0 when every input succeeded, 1 otherwise.
#pragma once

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

// The stream parameters that the options ask for.
StreamParams ParamsFromOptions(const Options& options, int32_t version);

}  // namespace nuvreduc::tool
