// main.cpp - nuvreduc, the command-line compressor
//
// A client of the stream layer: the options choose a mode, the mode's
// command does the work through the container and stream API, and the
// reducer table comes from the built-in module core or, with --module,
// from a module file loaded through the host layer.
#include <cstdio>
#include <memory>

#include "commands.hpp"
#include "module_host.h"
#include "nuvreduc/stream.hpp"
#include "nuvreduc/version.h"
#include "options.hpp"

using namespace nuvreduc;
using namespace nuvreduc::tool;

int main(int argc, char** argv) {
    Options options;
    if (Status status = ParseOptions(argc, argv, &options); !status) {
        ReportError(status.message() + " (try --help)");
        return 1;
    }
    switch (options.mode) {
        case Mode::kHelp: std::fputs(UsageText(), stdout); return 0;
        case Mode::kVersion: std::printf("nuvreduc %s (container format %d)\n", NUVREDUC_VERSION_STRING, 1); return 0;
        default: break;
    }
    if (options.verbosity >= 1)
        for (const auto& warning : IgnoredOptions(options)) ReportWarning(warning);
    std::unique_ptr<host::LoadedModule> module;
    const ReducerProcs* procs = &CoreProcs();
    if (!options.module.empty()) {
        Status status;
        module = host::LoadedModule::Open(options.module, &status);
        if (!module) {
            ReportError(status.message());
            return 1;
        }
        procs = &module->reducer();
    }
    switch (options.mode) {
        case Mode::kCompress: return CompressFiles(options, *procs);
        case Mode::kDecompress:
        case Mode::kTest: return DecompressFiles(options, *procs);
        case Mode::kList: return ListFiles(options);
        case Mode::kInspect: return InspectFiles(options, *procs);
        case Mode::kBench: return BenchFiles(options, *procs);
        default: return 1;
    }
}
