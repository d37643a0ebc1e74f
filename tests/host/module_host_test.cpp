// The host layer: loading, linking, releasing, and a clear error for every
// way a module file can fail it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "loaded_module.h"

namespace nuvreduc::test {
namespace {

// Exercises the host's module loader from both ends. The real module file is opened once and a
// procedure is called through its table, then a parameterised test opens one fake library per
// fault and checks the returned null, the status code and the message text. Two further tests read
// the call counters a fake library exports, to see which of its entry points ran and how often.
// The last test goes the other way and calls the service table that the host offers to modules.
std::string FakePath(const std::string& fault) { return std::string(FAKE_MODULE_DIR) + "/fake_" + fault + ".so"; }

TEST(ModuleHost, LoadsTheModuleFileAndReadsItsInformation) {
    Status status;
    auto module = host::LoadedModule::Open(ModulePath(), &status);
    ASSERT_NE(module, nullptr) << status.message();
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(module->link().procCount, MODULE_PROC_COUNT);
    EXPECT_EQ(module->info().moduleClass, MODULE_INFO_CLASS);
    EXPECT_EQ(module->info().versionLow, 1);
    EXPECT_EQ(module->info().versionHigh, 2);
    // A real call through the linked table: window log 15 gives a decoder size of 2^15 = 32768
    // bytes.
    EXPECT_EQ(module->reducer().QueryDecoderSize(1, 15), 32768u);
}

// `fault` picks the fake file, so "no_load" opens fake_no_load.so, and also becomes the test's
// name suffix. It must therefore be unique in the list and hold only letters, digits and
// underscores.
struct FailureCase {
    const char* fault;
    const char* cause;  // part of the message after "PATH: "
};

class ModuleHostFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ModuleHostFailure, NamesTheFileAndTheCause) {
    const std::string path = FakePath(GetParam().fault);
    Status status;
    EXPECT_EQ(host::LoadedModule::Open(path, &status), nullptr);
    EXPECT_EQ(status.code(), host::kModuleUnusable);
    const std::string& error = status.message();
    // With start position 0, rfind can match only at the front, so this is a prefix check.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().cause), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Faults, ModuleHostFailure,
                         ::testing::Values(FailureCase{"missing", "cannot load module file"},
                                           FailureCase{"no_load", "no entry 'Load'"},
                                           FailureCase{"load_fails", "Load failed with code 2"},
                                           FailureCase{"short_table", "handed out 3 procedures, expected 5"},
                                           FailureCase{"open_fails", "Open failed with code 5"},
                                           FailureCase{"query_info_fails", "QueryInfo failed with code 1011"},
                                           FailureCase{"old_versions", "serves versions 1 to 1, expected 1 to 2"}),
                         [](const auto& info) { return std::string(info.param.fault); });

TEST(ModuleHost, ReleaseClosesAndUnloads) {
    const std::string path = FakePath("none");
    // A second handle keeps the file mapped, so its counters can be read after release.
    void* keep = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keep, nullptr) << dlerror();
    auto* calls = static_cast<int*>(dlsym(keep, "fakeCalls"));
    ASSERT_NE(calls, nullptr);
    {
        // The inner scope destroys `module` before the Close and Unload counters are read.
        Status status;
        auto module = host::LoadedModule::Open(path, &status);
        ASSERT_NE(module, nullptr) << status.message();
        EXPECT_EQ(calls[0], 1);  // Load
        EXPECT_EQ(calls[2], 1);  // Open
        EXPECT_EQ(calls[4], 1);  // QueryInfo
        EXPECT_EQ(calls[1] + calls[3], 0);
    }
    EXPECT_EQ(calls[3], 1);  // Close
    EXPECT_EQ(calls[1], 1);  // Unload
    // `calls` points into the library's own data, so this handle is dropped only after the last
    // read.
    dlclose(keep);
}

TEST(ModuleHost, AFailedOpenStillUnloads) {
    const std::string path = FakePath("open_fails");
    // The "open_fails" case above loads this same file. In a shared process, the exact counts
    // below hold only if that earlier load was fully unmapped, which resets the counters.
    void* keep = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keep, nullptr) << dlerror();
    auto* calls = static_cast<int*>(dlsym(keep, "fakeCalls"));
    EXPECT_EQ(host::LoadedModule::Open(path, nullptr), nullptr);
    EXPECT_EQ(calls[1], 1);  // Unload
    EXPECT_EQ(calls[3], 0);  // no Close for an Open that failed
    dlclose(keep);
}

TEST(ModuleHost, OpenModuleKnowsTheLoggingModuleOnly) {
    const HostServices& services = host::TheHostServices();
    // A non-null start value shows that a refused call really clears the slot.
    void* slot = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(services.OpenModule("QORLOG", 0, &slot), 0);
    EXPECT_EQ(slot, &host::TheHostLogTable());
    // The known name plus one letter, which a comparison of only the prefix would accept.
    EXPECT_NE(services.OpenModule("QORLOGX", 0, &slot), 0);
    EXPECT_EQ(slot, nullptr);
    slot = reinterpret_cast<void*>(0x1);
    EXPECT_NE(services.OpenModule("", 0, &slot), 0);
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace nuvreduc::test
