// golden_runner.cpp - the pinned streams, run and compared
#include "golden_runner.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>


namespace nuvreduc::golden {
namespace {

// Runs a pinned stream through a table of operations, reduces it to a digest and compares that
// with the line of the same name in a table compiled into the program. RunCase lends RunStream a
// host object that supplies memory and gathers the restored bytes and the trace. Compare reports
// an error in the digest before it looks at the hash, and on a mismatch uses the checkpoints to
// narrow down the packet.
const Committed kCommitted[] = {
#include "golden_digests.inc"
};

std::string Checkpoints(const std::vector<uint32_t>& checkpoints) {
    return CheckpointText(checkpoints.data(), static_cast<uint32_t>(checkpoints.size())).c_str();
}

// The hash starts afresh here, unlike the chained digest, so it depends on this packet's bytes
// alone.
std::string TraceLine(uint32_t index, uint16_t length, const RingWindow& enc, const uint8_t* packet) {
    Hash bytes;
    bytes.Bytes(packet, length);
    char line[120];
    std::snprintf(line, sizeof line, "%" PRIu32 ": %u bytes, read %" PRIu32 " write %" PRIu32 " limit %" PRIu32
                  ", %016" PRIx64 "\n", index, static_cast<unsigned>(length), enc.readPos, enc.writePos,
                  enc.limitPos, bytes.value());
    return line;
}

}  // namespace

std::vector<Input> Inputs(const std::string& samplePath, std::string* error) {
    std::ifstream file(samplePath, std::ios::binary);
    golden::Bytes sample((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty, so this one test covers a missing and a short
    // file.
    if (sample.size() < kSampleBytes) {
        *error = "cannot read " + std::to_string(kSampleBytes) + " bytes of " + samplePath;
        return {};
    }
    sample.resize(kSampleBytes);
    std::vector<Input> inputs;
    inputs.push_back({kSampleName, std::move(sample)});
    for (size_t k = 0; k < kGeneratedCount; ++k) inputs.push_back({kGeneratedNames[k], GeneratedInput<Bytes>(k)});
    return inputs;
}

const std::vector<Stream>& Streams() {
    static const std::vector<Stream> kStreamList(std::begin(kStreams), std::end(kStreams));
    return kStreamList;
}

std::string CaseName(const Stream& stream, const char* input) { return CaseText(stream, input).c_str(); }

Digest RunCase(const ReducerProcs& procs, const Stream& s, const Bytes& whole, std::string* trace) {
    // Each block stays where it is for the whole stream.
    struct Host {
        std::vector<testdata::ZeroBlock> blocks;
        Bytes output;
        std::string* trace;

        uint8_t* Block(uint32_t bytes) { return blocks.emplace_back(bytes).data(); }
        void Restored(const uint8_t* bytes, uint32_t length) { output.insert(output.end(), bytes, bytes + length); }
        void Packet(uint32_t index, uint16_t length, const RingWindow& enc, const uint8_t* packet) {
            if (trace != nullptr) *trace += TraceLine(index, length, enc, packet);
        }
    } host{{}, {}, trace};
    // A fourth block would exceed the reserve, and the vector would reallocate its elements after
    // Block has handed out their pointers.
    host.blocks.reserve(3);
    // A stream with bytes 0 takes the whole input, and a count beyond the input is cut to it: 5000
    // of an input of 3000 gives 3000.
    const size_t total = s.bytes != 0 ? std::min<size_t>(s.bytes, whole.size()) : whole.size();
    const StreamRun run = RunStream(procs, s, whole.data(), total, host);

    Digest digest;
    // The digest is filled in before the faults are looked at, so a failed case still carries the
    // hash and counts that the run returned.
    digest.hash = run.hash;
    digest.packets = run.packets;
    digest.packetBytes = run.packetBytes;
    digest.checkpoints.assign(run.checkpoints, run.checkpoints + run.checkpointCount);
    switch (run.fault) {
        case StreamRun::Fault::kRefused:
            digest.error = "the module refuses the parameters";
            return digest;
        case StreamRun::Fault::kOverlong:
            digest.error = "packet " + std::to_string(run.packets) + " reports " + std::to_string(run.overlongLength) +
                           " bytes in a buffer of " + std::to_string(run.overlongCapacity);
            return digest;
        case StreamRun::Fault::kIdle:
            digest.error = "Compress consumed nothing three times with input pending";
            return digest;
        case StreamRun::Fault::kNone:
            break;
    }
    const Bytes& output = host.output;
    // The sizes are compared first, so std::equal stays within whole, which may be longer than
    // total.
    if (output.size() != total || !std::equal(output.begin(), output.end(), whole.begin()))
        digest.error = "the decoder gave back " + std::to_string(output.size()) + " bytes, not the " +
                       std::to_string(total) + " of the input";
    return digest;
}

std::string Compare(const std::string& name, const Digest& digest) {
    if (!digest.error.empty()) return name + ": " + digest.error;
    const Committed* committed = nullptr;
    // The search runs to the end, so of two lines with one name the last counts.
    for (const Committed& c : kCommitted)
        if (name == c.name) committed = &c;
    if (committed == nullptr) return name + ": no committed digest (a new case: add its line to golden_digests.inc)";
    if (committed->hash == digest.hash && committed->packets == digest.packets &&
        committed->packetBytes == digest.packetBytes && Checkpoints(digest.checkpoints) == committed->checkpoints)
        return {};

    // The checkpoints were taken after packet 1, 2, 4, 8, ...: the first
    // one that differs brackets the first packet that differs.
    const std::string mine = Checkpoints(digest.checkpoints);
    const std::string theirs = committed->checkpoints;
    // A checkpoint is 8 characters and a separator, so entry k starts at 9 * k. A text of 26
    // characters holds entries 0 to 2, as 9 * 2 + 8 = 26.
    const auto at = [](const std::string& list, size_t k) { return 9 * k + 8 <= list.size(); };
    size_t k = 0;
    while (at(mine, k) && at(theirs, k) && mine.compare(9 * k, 8, theirs, 9 * k, 8) == 0) ++k;
    // The digest is chained, so an equal checkpoint vouches for the packets before it. With k = 3
    // the checkpoints after 1, 2 and 4 packets agree and the one after 8 does not: agree is 4, and
    // the first difference is in packets 4 to 7. With k = 0 or 1 the range is a single packet, 0
    // or 1.
    const uint32_t agree = k == 0 ? 0 : uint32_t{1} << (k - 1);  // packets 0 to agree - 1 are the same
    std::string where;
    // If either list ends first there is no upper bound to name: when two streams of 10 packets
    // differ only in packet 9, the last checkpoint, after 8, still agrees.
    if (at(mine, k) && at(theirs, k))
        where = agree == (uint32_t{1} << k) - 1 ? "packet " + std::to_string(agree) + " differs"
                                                 : "the first packet that differs is one of " +
                                                       std::to_string(agree) + " to " +
                                                       std::to_string((uint32_t{1} << k) - 1);
    else
        where = "the first " + std::to_string(agree) + " packets agree, a later one differs";
    return name + ": " + where + " (" + std::to_string(digest.packets) + " packets of " +
           std::to_string(digest.packetBytes) + " bytes, committed " + std::to_string(committed->packets) + " of " +
           std::to_string(committed->packetBytes) + "); golden_test --print-packets \"" + name +
           "\" lists every packet";
}

// The fields follow the order of the initialisers in kCommitted, so the line can go into
// golden_digests.inc as it is.
std::string TableLine(const std::string& name, const Digest& digest) {
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "%" PRIu32 ", %" PRIu64 ", 0x%016" PRIx64 "u", digest.packets,
                  digest.packetBytes, digest.hash);
    return "{\"" + name + "\", " + numbers + ", \"" + Checkpoints(digest.checkpoints) + "\"},";
}

size_t CommittedCount() { return sizeof kCommitted / sizeof kCommitted[0]; }

}  // namespace nuvreduc::golden
