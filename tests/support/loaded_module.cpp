/*
 * Opens the module under test on first use and keeps it for the whole test program; the procedure
 * table and the helper that drains a window both go through that one instance, so the first call
 * to either triggers the load.
 */
#include "loaded_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace nuvreduc::test {

const char* ModulePath() {
    if (const char* p = std::getenv("NUVREDUC_MODULE")) return p;
#ifdef NUVREDUC_MODULE_PATH
    return NUVREDUC_MODULE_PATH;
#else
    return "NUVREDUC.so";
#endif
}

host::LoadedModule& Module() {
    static std::unique_ptr<host::LoadedModule> module = [] {
        Status status;
        auto m = host::LoadedModule::Open(ModulePath(), &status);
        if (!m) {
            ADD_FAILURE() << status.message();
            // Module returns a reference, so without a module there is nothing to return.
            std::abort();
        }
        return m;
    }();
    return *module;
}

const ReducerProcs& Procs() { return Module().reducer(); }

std::vector<uint8_t> TakeAll(RingWindow& window) {
    uint8_t* start[2] = {};
    uint32_t length[2] = {};
    std::vector<uint8_t> out;
    const uint32_t spans = Procs().TakePending(&window, start, length);
    for (uint32_t i = 0; i < spans; ++i) out.insert(out.end(), start[i], start[i] + length[i]);
    return out;
}

}  // namespace nuvreduc::test
