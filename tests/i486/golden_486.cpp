// golden_486.cpp - the golden streams through the module's own objects on an
// 80486, with no C library beneath them
//
// Debian's i386 C library itself needs an i686, so this program stands
// alone: its own entry point, three Linux system calls through int 0x80
// (open and read for the sample, write for the report, exit), fixed arrays
// for every input and state block.  It links the module's objects and its
// memory primitives, built for the 80486 like the module file, links the
// module the way a host does (Load, then Open), runs every stream of the
// committed table over every input and compares each digest with its line.
// Run under `qemu-i386 -cpu 486`, which stops on any instruction an 80486
// lacks.  Exit status 0 when every case matches.
#include <stddef.h>
#include <stdint.h>

#include "golden_stream.h"
#include "nuvreduc.h"

extern "C" int32_t Load(ModuleLink* link);  // the module's one export, linked in

namespace {

using nuvreduc::golden::CaseText;
using nuvreduc::golden::CheckpointText;
using nuvreduc::golden::Committed;
using nuvreduc::golden::StreamRun;
using nuvreduc::golden::Text;

const Committed kCommitted[] = {
#include "golden_digests.inc"
};

// Linux i386 system calls, numbered as in its int 0x80 table (exit, 1, is
// made by the entry point).
constexpr int32_t kSysRead = 3, kSysWrite = 4, kSysOpen = 5, kSysClose = 6;

int32_t SystemCall(int32_t number, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0) {
    int32_t result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
    return result;
}

void Print(const Text& text) { SystemCall(kSysWrite, 1, reinterpret_cast<uintptr_t>(text.c_str()), text.size()); }

// The inputs' bytes: a container of fixed capacity with what the
// generators use.  Bytes beyond the capacity are dropped and noted.
class FixedBytes {
public:
    static constexpr size_t kCapacity = 128 * 1024;

    FixedBytes() = default;
    explicit FixedBytes(size_t n) { resize(n); }
    void push_back(uint8_t b) {
        if (size_ < kCapacity)
            bytes_[size_++] = b;
        else
            overflow_ = true;
    }
    void insert(const uint8_t* /*at the end*/, size_t count, uint8_t value) {
        while (count-- > 0) push_back(value);
    }
    void resize(size_t n) {
        while (size_ < n && !overflow_) push_back(0);
        if (n < size_) size_ = n;
    }
    size_t size() const { return size_; }
    bool overflow() const { return overflow_; }
    uint8_t* begin() { return bytes_; }
    uint8_t* end() { return bytes_ + size_; }
    const uint8_t* data() const { return bytes_; }
    uint8_t& operator[](size_t i) { return bytes_[i]; }

private:
    uint8_t bytes_[kCapacity];
    size_t size_ = 0;
    bool overflow_ = false;
};

constexpr size_t kInputs = 1 + nuvreduc::golden::kGeneratedCount;
FixedBytes gInputs[kInputs];
const char* gInputNames[kInputs];

// Memory for one stream's state blocks and packet buffer, handed out from
// the start again for every stream.
constexpr size_t kArenaBytes = 12u << 20;
alignas(16) uint8_t gArena[kArenaBytes];

class Host {
public:
    explicit Host(const FixedBytes& input, size_t total) : input_(input.data()), total_(total) {}

    uint8_t* Block(uint32_t bytes) {
        const size_t rounded = (size_t{bytes} + 15) & ~size_t{15};
        if (rounded > kArenaBytes - used_) {
            full_ = true;
            return gArena;  // the run goes on, but its case fails
        }
        uint8_t* block = gArena + used_;
        used_ += rounded;
        for (size_t i = 0; i < bytes; ++i) block[i] = 0;
        return block;
    }
    void Restored(const uint8_t* bytes, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i, ++restored_)
            if (restored_ >= total_ || bytes[i] != input_[restored_]) differs_ = true;
    }
    void Packet(uint32_t, uint16_t, const RingWindow&, const uint8_t*) {}

    // Empty when the run kept its memory and gave back its input.
    const char* Fault() const {
        if (full_) return "its state blocks do not fit the arena";
        if (differs_ || restored_ != total_) return "the decoder did not give back the input";
        return "";
    }

private:
    const uint8_t* input_;
    size_t total_;
    size_t used_ = 0;
    size_t restored_ = 0;
    bool full_ = false;
    bool differs_ = false;
};

bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

const Committed* CommittedLine(const char* name) {
    for (const Committed& c : kCommitted)
        if (SameText(c.name, name)) return &c;
    return nullptr;
}

bool ReadSample(FixedBytes& sample) {
    const int32_t file = SystemCall(kSysOpen, reinterpret_cast<uintptr_t>(NUVREDUC_SAMPLE_PATH), 0 /*O_RDONLY*/);
    if (file < 0) return false;
    sample.resize(nuvreduc::golden::kSampleBytes);
    size_t have = 0;
    while (have < sample.size()) {
        const int32_t got = SystemCall(kSysRead, static_cast<uintptr_t>(file),
                                       reinterpret_cast<uintptr_t>(sample.begin() + have), sample.size() - have);
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    SystemCall(kSysClose, static_cast<uintptr_t>(file));
    return !sample.overflow() && have == sample.size();
}

// The module's table, reached as a host reaches it.
int32_t RefuseModule(const char*, uint32_t, void**) { return -1; }

const ReducerProcs* OpenModule() {
    static HostServices services = {nullptr, nullptr, RefuseModule};
    ModuleLink link = {};
    link.hostServices = &services;
    const ReducerProcs* procs = nullptr;
    if (Load(&link) != 0 || link.procTable == nullptr || link.procTable->Open(nullptr, &procs) != 0) return nullptr;
    return procs;
}

// One case: empty when its digest is the committed one.
Text CheckCase(const ReducerProcs& procs, const nuvreduc::golden::Stream& stream, size_t input) {
    const Text name = CaseText(stream, gInputNames[input]);
    Text problem;
    const Committed* committed = CommittedLine(name.c_str());
    if (committed == nullptr) return problem.Add(name.c_str()).Add(": no committed line\n");
    const FixedBytes& bytes = gInputs[input];
    const size_t total = stream.bytes != 0 && stream.bytes < bytes.size() ? stream.bytes : bytes.size();
    Host host(bytes, total);
    const StreamRun run = nuvreduc::golden::RunStream(procs, stream, bytes.data(), total, host);
    const bool same = run.fault == StreamRun::Fault::kNone && run.hash == committed->hash &&
                      run.packets == committed->packets && run.packetBytes == committed->packetBytes &&
                      SameText(CheckpointText(run.checkpoints, run.checkpointCount).c_str(), committed->checkpoints);
    if (!same)
        problem.Add(name.c_str()).Add(": ").Decimal(run.packets).Add(" packets, digest ").Hex(run.hash, 16)
            .Add(", committed ").Decimal(committed->packets).Add(" packets, ").Hex(committed->hash, 16)
            .Add(run.fault == StreamRun::Fault::kNone ? "" : " (the run stopped early)").Add("\n");
    else if (*host.Fault() != '\0')
        problem.Add(name.c_str()).Add(": ").Add(host.Fault()).Add("\n");
    return problem;
}

}  // namespace

extern "C" int Golden486Main() {
    gInputNames[0] = nuvreduc::golden::kSampleName;
    if (!ReadSample(gInputs[0])) {
        Print(Text().Add("cannot read the sample ").Add(NUVREDUC_SAMPLE_PATH).Add("\n"));
        return 1;
    }
    for (size_t k = 0; k < nuvreduc::golden::kGeneratedCount; ++k) {
        gInputNames[1 + k] = nuvreduc::golden::kGeneratedNames[k];
        gInputs[1 + k] = nuvreduc::golden::GeneratedInput<FixedBytes>(k);
        if (gInputs[1 + k].overflow()) {
            Print(Text().Add("the input ").Add(gInputNames[1 + k]).Add(" exceeds its fixed capacity\n"));
            return 1;
        }
    }
    const ReducerProcs* procs = OpenModule();
    if (procs == nullptr) {
        Print(Text().Add("the module's Load or Open failed\n"));
        return 1;
    }

    uint32_t cases = 0, failed = 0;
    for (const nuvreduc::golden::Stream& stream : nuvreduc::golden::kStreams) {
        for (size_t input = 0; input < kInputs; ++input, ++cases) {
            const Text problem = CheckCase(*procs, stream, input);
            if (problem.size() != 0) {
                ++failed;
                Print(problem);
            }
        }
    }
    const uint32_t lines = sizeof kCommitted / sizeof kCommitted[0];
    if (cases != lines) {
        ++failed;
        Print(Text().Add("the committed table has ").Decimal(lines).Add(" lines\n"));
    }
    Print(Text().Decimal(cases - failed).Add(" of ").Decimal(cases).Add(" golden cases match on this processor\n"));
    return failed == 0 ? 0 : 1;
}

// The entry point: no C runtime to start, so the stack as the kernel left
// it, aligned for the calls below, and the exit status through the system
// call.
__asm__(
    ".text\n"
    ".globl _start\n"
    "_start:\n"
    "  xorl %ebp, %ebp\n"
    "  andl $-16, %esp\n"
    "  call Golden486Main\n"
    "  movl %eax, %ebx\n"
    "  movl $1, %eax\n"
    "  int $0x80\n");
