// replay_main.cpp - runs a fuzz target over files and corpus folders without
// libFuzzer, so that every build (gcc included) replays the corpora
//
// Usage: fuzz_<target>_replay [--mutate N] [--seed S] PATH...  where each
// PATH is a file or a folder whose regular files are each one input.  Prints
// the number of inputs run; a failed check aborts with the name of the input
// on stderr.
//
// --mutate N then runs N inputs made from the corpus by random edits (bit
// flips, bytes set, runs inserted, erased or copied from another input): a
// fuzzer without coverage, for the builds libFuzzer does not serve, such as
// the 32-bit ones whose decoders have loops of their own.  The edits follow
// from the seed alone, and an input that fails a check is printed in hex
// before the run aborts.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "prng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// The input being run, for the report of a failed check.
const Bytes* gCurrent = nullptr;

void WriteAll(const char* text, size_t length) {
    while (length != 0) {
        const ssize_t n = write(STDERR_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// Prints the input that was running in hex, 32 bytes a line, with only
// calls that are safe in a signal handler.
void ReportCurrentInput(int signal) {
    if (gCurrent != nullptr) {
        static const char kHex[] = "0123456789abcdef";
        WriteAll("failing input (hex):\n", 21);
        char line[3 * 32 + 1];
        size_t used = 0;
        for (size_t i = 0; i < gCurrent->size(); ++i) {
            const uint8_t b = (*gCurrent)[i];
            line[used++] = kHex[b >> 4];
            line[used++] = kHex[b & 15];
            line[used++] = (i % 32 == 31) ? '\n' : ' ';
            if (used == 3 * 32) {
                WriteAll(line, used);
                used = 0;
            }
        }
        if (used != 0) {
            line[used++] = '\n';
            WriteAll(line, used);
        }
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

bool ReadFile(const std::filesystem::path& path, Bytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", path.c_str());
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void Run(const Bytes& input) {
    gCurrent = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    gCurrent = nullptr;
}

// One random edit of `input`; `other` is another corpus input to copy from.
void Mutate(nuvreduc::fuzz::Prng& prng, const Bytes& other, Bytes* input) {
    constexpr size_t kMaxInput = 65536;
    const size_t size = input->size();
    const uint32_t kind = prng.InRange(0, size == 0 ? 2 : 5);
    const size_t at = size == 0 ? 0 : prng.InRange(0, static_cast<uint32_t>(size - 1));
    switch (kind) {
    case 0:  // a run of random bytes inserted
    case 1: {
        const size_t n = prng.Skewed(1, 64);
        Bytes run(n);
        for (uint8_t& b : run) b = static_cast<uint8_t>(prng.Next());
        input->insert(input->begin() + static_cast<std::ptrdiff_t>(std::min(at, size)), run.begin(), run.end());
        break;
    }
    case 2: {  // a piece of the other input copied in
        if (other.empty()) break;
        const size_t from = prng.InRange(0, static_cast<uint32_t>(other.size() - 1));
        const size_t n = std::min<size_t>(prng.Skewed(1, 4096), other.size() - from);
        input->insert(input->begin() + static_cast<std::ptrdiff_t>(std::min(at, size)),
                      other.begin() + static_cast<std::ptrdiff_t>(from),
                      other.begin() + static_cast<std::ptrdiff_t>(from + n));
        break;
    }
    case 3:  // one bit flipped
        (*input)[at] ^= static_cast<uint8_t>(1u << prng.InRange(0, 7));
        break;
    case 4:  // one byte set
        (*input)[at] = static_cast<uint8_t>(prng.Next());
        break;
    default: {  // a run erased
        const size_t n = std::min<size_t>(prng.Skewed(1, 256), size - at);
        input->erase(input->begin() + static_cast<std::ptrdiff_t>(at),
                     input->begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
    }
    }
    if (input->size() > kMaxInput) input->resize(kMaxInput);
}

void RunMutations(const std::vector<Bytes>& corpus, uint64_t count, uint64_t seed) {
    nuvreduc::fuzz::Prng prng(seed);
    const auto pick = [&] { return prng.InRange(0, static_cast<uint32_t>(corpus.size() - 1)); };
    for (uint64_t i = 0; i < count; ++i) {
        Bytes input = corpus[pick()];
        for (uint32_t edits = prng.Skewed(1, 16); edits != 0; --edits) Mutate(prng, corpus[pick()], &input);
        Run(input);
    }
}

bool ParseCount(const char* text, uint64_t* value) {
    char* end = nullptr;
    *value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t mutations = 0;
    uint64_t seed = 1;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--mutate" || arg == "--seed") && i + 1 < argc) {
            if (!ParseCount(argv[++i], arg == "--mutate" ? &mutations : &seed)) {
                std::fprintf(stderr, "%s: not a count: %s\n", arg.c_str(), argv[i]);
                return 2;
            }
        } else {
            paths.emplace_back(arg);
        }
    }
    signal(SIGABRT, ReportCurrentInput);
    signal(SIGSEGV, ReportCurrentInput);
    signal(SIGBUS, ReportCurrentInput);

    std::vector<Bytes> corpus;
    bool ok = true;
    for (const auto& path : paths) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(path);
        }
        for (const auto& file : files) {
            Bytes bytes;
            if (!ReadFile(file, &bytes)) {
                ok = false;
                continue;
            }
            if (mutations == 0) std::fprintf(stderr, "running %s (%zu bytes)\n", file.c_str(), bytes.size());
            Run(bytes);
            corpus.push_back(std::move(bytes));
        }
    }
    std::printf("%zu inputs replayed\n", corpus.size());
    if (mutations != 0 && !corpus.empty()) {
        RunMutations(corpus, mutations, seed);
        std::printf("%llu mutated inputs run (seed %llu)\n", static_cast<unsigned long long>(mutations),
                    static_cast<unsigned long long>(seed));
    }
    return ok && !corpus.empty() ? 0 : 1;
}
