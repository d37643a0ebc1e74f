// golden_test.cpp - every packet of the exact encoders of both versions,
// pinned: the streams of golden_runner.cpp through the linked core and
// through the loaded module file must give the digests committed in
// golden_digests.inc, and every stream must decode to its input.
//
// When a digest may change: never for the exact operations.  Their packets,
// and the window positions after every call, are fixed by the format and
// must stay the same to the bit through every rewrite, port or speed-up; a
// mismatch is a fault of the change, not a reason to regenerate.  A new
// encoder level, or a new input or stream in the table, adds its own lines
// and leaves the existing ones as they are.
//
// Regenerating (new cases only):
//   golden_test --print-table > tests/golden/golden_digests.inc
// prints the table from the linked core.  With file names after the flag,
// for instance corpus files when comparing an encoder before and after a
// change, it prints the lines of every stream over those files instead.
// Placing a mismatch exactly:
//   golden_test --print-packets "v1 t10 w15 d15 max100 cap100 fill at0 text"
// prints one line per packet of that case; diff its output from a build of
// main with that of the changed build.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "golden_runner.h"
#include "loaded_module.h"
#include "nuvreduc/stream.hpp"

namespace nuvreduc::golden {
namespace {

const std::vector<Input>& TheInputs() {
    static const std::vector<Input> inputs = [] {
        std::string error;
        std::vector<Input> loaded = Inputs(NUVREDUC_SAMPLE_PATH, &error);
        if (loaded.empty()) ADD_FAILURE() << error;
        return loaded;
    }();
    return inputs;
}

void CheckEveryCase(const ReducerProcs& procs) {
    ASSERT_FALSE(TheInputs().empty());
    size_t cases = 0;
    for (const Stream& stream : Streams()) {
        for (const Input& input : TheInputs()) {
            const std::string name = CaseName(stream, input.name);
            const std::string mismatch = Compare(name, RunCase(procs, stream, input.bytes));
            if (!mismatch.empty()) ADD_FAILURE() << mismatch;
            ++cases;
        }
    }
    EXPECT_EQ(cases, CommittedCount()) << "golden_digests.inc holds lines of cases that no longer run";
}

TEST(Golden, CorePacketsMatchTheCommittedDigests) { CheckEveryCase(CoreProcs()); }

TEST(Golden, ModuleFilePacketsMatchTheCommittedDigests) { CheckEveryCase(test::Procs()); }

// A digest that any change of one packet byte or one window field moves,
// and a mismatch report that places the first packet that differs.
TEST(Golden, MismatchNamesTheFirstDifferingPacket) {
    const Stream& stream = Streams()[0];
    const Input& input = TheInputs().at(1);
    const std::string name = CaseName(stream, input.name);
    Bytes changed = input.bytes;
    changed[5000] ^= 1;
    const Digest digest = RunCase(CoreProcs(), stream, changed);
    ASSERT_TRUE(digest.error.empty()) << digest.error;
    const std::string mismatch = Compare(name, digest);
    EXPECT_NE(mismatch.find(name + ": the first packet that differs is one of "), std::string::npos) << mismatch;
    EXPECT_NE(Compare("no such case", digest).find("no committed digest"), std::string::npos);
}

int PrintPackets(const std::string& name) {
    std::string error;
    const std::vector<Input> inputs = Inputs(NUVREDUC_SAMPLE_PATH, &error);
    for (const Stream& stream : Streams()) {
        for (const Input& input : inputs) {
            if (CaseName(stream, input.name) != name) continue;
            std::string trace;
            const Digest digest = RunCase(CoreProcs(), stream, input.bytes, &trace);
            std::fputs(trace.c_str(), stdout);
            if (!digest.error.empty()) std::fprintf(stderr, "%s\n", digest.error.c_str());
            return digest.error.empty() ? 0 : 1;
        }
    }
    std::fprintf(stderr, "no case named \"%s\" %s\n", name.c_str(), error.c_str());
    return 1;
}

int PrintTable(int argc, char** argv) {
    std::vector<Input> inputs;
    std::string error;
    if (argc == 0) {
        inputs = Inputs(NUVREDUC_SAMPLE_PATH, &error);
        if (inputs.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("// golden_digests.inc - the committed digests of golden_test.cpp, one line per\n"
                    "// case: name, packets, packet bytes, chained digest, its upper 32 bits\n"
                    "// after 1, 2, 4, 8, ... packets.  Printed by golden_test --print-table.\n");
    }
    for (int a = 0; a < argc; ++a) {
        std::ifstream file(argv[a], std::ios::binary);
        const char* slash = std::strrchr(argv[a], '/');
        inputs.push_back({slash ? slash + 1 : argv[a],
                          Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>())});
    }
    bool ok = true;
    for (const Stream& stream : Streams()) {
        for (const Input& input : inputs) {
            const std::string name = CaseName(stream, input.name);
            const Digest digest = RunCase(CoreProcs(), stream, input.bytes);
            std::printf("%s%s\n", TableLine(name, digest).c_str(), digest.error.empty() ? "" : "  // FAILED");
            if (!digest.error.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), digest.error.c_str());
            ok = ok && digest.error.empty();
        }
    }
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace nuvreduc::golden

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--print-table") == 0)
        return nuvreduc::golden::PrintTable(argc - 2, argv + 2);
    if (argc == 3 && std::strcmp(argv[1], "--print-packets") == 0) return nuvreduc::golden::PrintPackets(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
