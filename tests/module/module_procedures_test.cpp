// The exported entry, the five module procedures and the information record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loaded_module.h"

namespace nuvreduc::test {
namespace {

// Returns a reference, so that &Procedures() is the address of the loaded module's own table and
// can be compared with the procTable that Load writes.
const ModuleProcs& Procedures() { return Module().procedures(); }

TEST(ModuleProcedures, LoadFillsTheLinkAndLeavesTheRest) {
    ModuleLink link;
    // The fill marks every byte, so a field still reading 0xA5 afterwards was not written by Load.
    // hostServices has to be set after it, or Load would be handed a pointer made of fill bytes.
    std::memset(&link, 0xA5, sizeof link);
    link.hostServices = const_cast<HostServices*>(&host::TheHostServices());
    ASSERT_EQ(Procedures().Load(&link), 0);
    EXPECT_EQ(link.procCount, MODULE_PROC_COUNT);
    EXPECT_EQ(link.procTable, &Procedures());
    // A second Load into another link must report the same moduleData as the link the module was
    // first loaded with.
    EXPECT_EQ(link.moduleData, Module().link().moduleData);
    EXPECT_NE(link.moduleData, nullptr);
    EXPECT_EQ(link.reserved0, 0xA5A5A5A5u);
    for (uint32_t word : link.reserved1) EXPECT_EQ(word, 0xA5A5A5A5u);
    // procCount has a 32-bit slot of its own; the two bytes after it stay.
    const auto* raw = reinterpret_cast<const uint8_t*>(&link);
    EXPECT_EQ(raw[offsetof(ModuleLink, procCount) + 2], 0xA5);
    EXPECT_EQ(raw[offsetof(ModuleLink, procCount) + 3], 0xA5);
}

TEST(ModuleProcedures, UnloadClearsTheThreeLinkFieldsAndNothingElse) {
    ModuleLink link;
    std::memset(&link, 0x5A, sizeof link);
    link.hostServices = const_cast<HostServices*>(&host::TheHostServices());
    ASSERT_EQ(Procedures().Load(&link), 0);
    // Taken between Load and Unload. The copy then gets the three expected changes by hand, so the
    // memcmp fails if Unload touches any other field.
    ModuleLink before = link;
    ASSERT_EQ(Procedures().Unload(nullptr, &link), 0);
    EXPECT_EQ(link.procCount, 0);
    EXPECT_EQ(link.procTable, nullptr);
    EXPECT_EQ(link.moduleData, nullptr);
    before.procCount = 0;
    before.procTable = nullptr;
    before.moduleData = nullptr;
    EXPECT_EQ(std::memcmp(&before, &link, sizeof link), 0);
}

struct OpenModuleCall {
    std::string name;
    uint32_t value;
    void** slot;
};
// A global, because RecordingOpenModule is passed as a plain function pointer and cannot capture a
// local. A test clears it before the calls it wants to count.
std::vector<OpenModuleCall> gCalls;

// Stands in for the host's third service: it records its arguments and stores a non-null value in
// the slot, as a successful open would, yet returns an error.
int32_t RecordingOpenModule(const char* name, uint32_t value, void** slot) {
    gCalls.push_back({name, value, slot});
    *slot = reinterpret_cast<void*>(0x1234);
    return 77;  // an error that Open must not pass on
}

TEST(ModuleProcedures, OpenHandsOutTheTableAndAsksForTheLoggingModule) {
    HostServices recording = {nullptr, nullptr, RecordingOpenModule};
    ModuleLink link{};
    link.hostServices = &recording;
    // Load is what makes the module call the recording host; Open itself is given no link.
    ASSERT_EQ(Procedures().Load(&link), 0);
    gCalls.clear();
    const ReducerProcs* table = nullptr;
    EXPECT_EQ(Procedures().Open(nullptr, &table), 0);
    EXPECT_EQ(table, &Procs());
    const ReducerProcs* again = nullptr;
    EXPECT_EQ(Procedures().Open(nullptr, &again), 0);
    EXPECT_EQ(again, table);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].name, "QORLOG");
    EXPECT_EQ(gCalls[0].value, 0u);
    EXPECT_NE(gCalls[0].slot, nullptr);
    // The second Open asks the host again with the same slot, although the first call already left
    // 0x1234 in it.
    EXPECT_EQ(gCalls[1].slot, gCalls[0].slot);
    EXPECT_EQ(Procedures().Close(nullptr), 0);

    // Give the module its real host back for the other tests.
    link.hostServices = const_cast<HostServices*>(&host::TheHostServices());
    ASSERT_EQ(Procedures().Load(&link), 0);
}

struct QueryInfoCase {
    const char* what;
    bool nullRequest;
    bool nullBuffer;
    uint16_t bufferLength;
    int32_t result;
    // Expected bufferLength after the call; not checked when the request itself is null.
    uint16_t lengthAfter;
    bool written;
};

class QueryInfoTest : public ::testing::TestWithParam<QueryInfoCase> {};

TEST_P(QueryInfoTest, AnswersAsTheRecordRequires) {
    const QueryInfoCase& c = GetParam();
    uint8_t buffer[100];
    std::memset(buffer, 0xEE, sizeof buffer);
    InfoRequest request{c.nullBuffer ? nullptr : reinterpret_cast<ModuleInfo*>(buffer), c.bufferLength};
    EXPECT_EQ(Procedures().QueryInfo(nullptr, c.nullRequest ? nullptr : &request), c.result);
    if (!c.nullRequest) {
        EXPECT_EQ(request.bufferLength, c.lengthAfter);
    }
    if (c.written) {
        // Index 2 expects the fill value: QueryInfo leaves that byte alone, just as it leaves
        // everything from byte 6 on, although the length it reports is 36.
        const uint8_t expected[6] = {36, 0, 0xEE, 9, 1, 2};
        EXPECT_EQ(std::memcmp(buffer, expected, 6), 0);
        for (int i = 6; i < 100; ++i) EXPECT_EQ(buffer[i], 0xEE) << "byte " << i;
    } else {
        for (int i = 0; i < 100; ++i) EXPECT_EQ(buffer[i], 0xEE) << "byte " << i;
    }
}

// The two null buffer rows fix the order of the checks: with length 10 the answer is
// ERR_BUFFER_TOO_SMALL, and only with a sufficient 36 does the null pointer count. Either way
// bufferLength ends as 36, so a caller can ask for the size without a buffer.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryInfoTest,
    ::testing::Values(QueryInfoCase{"exact", false, false, 36, 0, 36, true},
                      QueryInfoCase{"larger buffer is lowered to 36", false, false, 100, 0, 36, true},
                      QueryInfoCase{"one byte short", false, false, 35, ERR_BUFFER_TOO_SMALL, 36, false},
                      QueryInfoCase{"empty", false, false, 0, ERR_BUFFER_TOO_SMALL, 36, false},
                      QueryInfoCase{"short with null buffer gets the length", false, true, 10,
                                    ERR_BUFFER_TOO_SMALL, 36, false},
                      QueryInfoCase{"null buffer", false, true, 36, ERR_NULL_POINTER, 36, false},
                      QueryInfoCase{"null request", true, false, 36, ERR_NULL_POINTER, 36, false}),
    CaseName());

}  // namespace
}  // namespace nuvreduc::test
