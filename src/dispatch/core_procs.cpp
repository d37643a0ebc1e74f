// core_procs.cpp - nuvreduc_core_procs: the linked core's tables, one per
// instruction-set path, and the choice between them
//
// Part of the static and shared libraries only: the module file exports
// Load alone, hands its one portable table out through Open, and keeps no
// knowledge of the processor.  Here the processor is asked each time a
// table is handed out; the compiler's runtime reads the processor's feature
// bits once at start-up, so the question costs a load and a test, never a
// cpuid, and nothing is cached by this library.
#include "nuvreduc/core.h"

#include "cpu_paths.h"
#include "module/reducer_procs.h"

namespace nuvreduc::dispatch {

namespace {

bool ProcessorRuns(int path) {
    switch (path) {
        case NUVREDUC_CORE_PATH_PORTABLE: return true;
#if NUVREDUC_DISPATCH_X86_64
        case NUVREDUC_CORE_PATH_BMI2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("bmi2");
#endif
        default: return false;
    }
}

const ReducerProcs* TableOf(int path) {
    switch (path) {
        case NUVREDUC_CORE_PATH_PORTABLE: return &module::TheReducerProcs();
#if NUVREDUC_DISPATCH_X86_64
        case NUVREDUC_CORE_PATH_BMI2: return &Bmi2Procs();
#endif
        default: return nullptr;
    }
}

int FastestPath() {
    for (int path = NUVREDUC_CORE_PATH_COUNT - 1; path > NUVREDUC_CORE_PATH_PORTABLE; --path)
        if (TableOf(path) != nullptr && ProcessorRuns(path)) return path;
    return NUVREDUC_CORE_PATH_PORTABLE;
}

}  // namespace

}  // namespace nuvreduc::dispatch

using nuvreduc::dispatch::FastestPath;
using nuvreduc::dispatch::ProcessorRuns;
using nuvreduc::dispatch::TableOf;

extern "C" const ReducerProcs* nuvreduc_core_procs(void) { return TableOf(FastestPath()); }

extern "C" const ReducerProcs* nuvreduc_core_procs_for_path(int path) {
    const ReducerProcs* table = TableOf(path);
    return table != nullptr && ProcessorRuns(path) ? table : nullptr;
}

extern "C" int nuvreduc_core_path(void) { return FastestPath(); }

extern "C" const char* nuvreduc_core_path_name(int path) {
    switch (path) {
        case NUVREDUC_CORE_PATH_PORTABLE: return "portable";
        case NUVREDUC_CORE_PATH_BMI2: return "bmi2";
        default: return nullptr;
    }
}
