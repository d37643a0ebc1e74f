// container.cpp - fuzz target: the .nuvr container reader on arbitrary bytes
//
// The input is the container itself.  The reader must either accept it or
// report a failure with a code and a message; in neither case may it read
// outside the input (which ends at a guarded page) or hand the sink more
// bytes than the end records announce.  An accepted input is read a second
// time with framing checks only, which must accept it too.
#include <string>

#include "fuzz_support.h"
#include "nuvreduc/container.hpp"

using namespace nuvreduc::fuzz;
namespace container = nuvreduc::container;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GuardedBuffer inputBuffer;
    const uint8_t* input = inputBuffer.PlaceCopy(data, size);
    const std::span<const uint8_t> bytes(input, size);

    uint64_t delivered = 0;
    const nuvreduc::ByteSink sink = [&](std::span<const uint8_t> piece) {
        delivered += piece.size();
        return true;
    };
    container::SpanSource source(bytes);
    container::ReadOptions options;
    container::ContainerSummary summary;
    const nuvreduc::Status status = container::ReadContainer(source, "fuzz", sink, options, &summary);
    NUVREDUC_FUZZ_CHECK(summary.containerBytes <= size, "read %llu bytes of a %zu-byte input",
                        static_cast<unsigned long long>(summary.containerBytes), size);
    if (!status) {
        NUVREDUC_FUZZ_CHECK(status.code() != nuvreduc::ErrorCode::kOk && !status.message().empty(),
                            "a refused container without a code or message");
        return 0;
    }
    NUVREDUC_FUZZ_CHECK(delivered == summary.contentBytes, "delivered %llu of %llu content bytes",
                        static_cast<unsigned long long>(delivered),
                        static_cast<unsigned long long>(summary.contentBytes));
    NUVREDUC_FUZZ_CHECK(summary.containerBytes == size, "containers of %llu bytes read from %zu",
                        static_cast<unsigned long long>(summary.containerBytes), size);

    container::SpanSource again(bytes);
    container::ReadOptions framingOnly;
    framingOnly.decode = false;
    const nuvreduc::Status second = container::ReadContainer(again, "fuzz", nuvreduc::ByteSink(), framingOnly, &summary);
    NUVREDUC_FUZZ_CHECK(second.ok(), "framing check refused an accepted container: %s", second.message().c_str());
    return 0;
}
