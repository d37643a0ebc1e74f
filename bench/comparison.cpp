// comparison.cpp - the measuring loop
#include "comparison.h"

#include <algorithm>
#include <chrono>
#include <ostream>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// The use site adds the semicolon. The macro flips collection rather than setting it, so calls
// must come in pairs; without the header it compiles to nothing.
#define NUVBENCH_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define NUVBENCH_TOGGLE_COLLECT() ((void)0)
#endif

#include "packet_codec.h"

namespace nuvbench {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An empty filter selects every codec; otherwise the name must match an entry exactly.
bool Selected(const std::string& name, const std::vector<std::string>& filter) {
    return filter.empty() || std::find(filter.begin(), filter.end(), name) != filter.end();
}

// Rounds up so that a short tail counts as a message: 10000 bytes at 4096 give 14095 / 4096 = 3.
// An empty file gives 0, and packetBytes must not be 0.
size_t MessageCount(size_t bytes, size_t packetBytes) { return (bytes + packetBytes - 1) / packetBytes; }

// Clears the log first, so its totals describe this pass alone. The last message may be shorter
// than packetBytes. FinishStream runs after the last message, and its result decides the pass.
bool EncodeAll(PacketCodec& codec, const InputFile& file, size_t packetBytes, PacketLog& log) {
    log.Clear();
    const uint8_t* data = file.bytes.data();
    const size_t size = file.bytes.size();
    for (size_t at = 0; at < size; at += packetBytes) {
        if (!codec.EncodeMessage(data + at, std::min(packetBytes, size - at), log)) return false;
    }
    return codec.FinishStream(log);
}

// Cuts the file exactly as EncodeAll does, because each codec is told the expected message length
// instead of reading it from the log. A null check decodes without comparing the bytes.
bool DecodeAll(PacketCodec& codec, const InputFile& file, size_t packetBytes, const PacketLog& log,
               RoundTripCheck* check) {
    PacketLog::Reader reader(log);
    const size_t size = file.bytes.size();
    for (size_t at = 0; at < size; at += packetBytes) {
        if (!codec.DecodeMessage(reader, std::min(packetBytes, size - at), check)) return false;
    }
    return true;
}

// Counts every message at full packetBytes, so a short tail is over-reserved. One log serves all
// codecs in turn, hence the maximum and not the sum.
size_t LargestBound(const std::vector<std::unique_ptr<PacketCodec>>& codecs, size_t bytes, size_t packetBytes) {
    size_t largest = 0;
    for (const auto& codec : codecs) {
        largest = std::max(largest, MessageCount(bytes, packetBytes) * codec->MessageBound(packetBytes));
    }
    return largest;
}

// The checked pass: fills in sizes and the round-trip verdict.
void WarmUp(PacketCodec& codec, const InputFile& file, size_t packetBytes, PacketLog& log, Measurement& m) {
    codec.ResetEncoder();
    bool ok = EncodeAll(codec, file, packetBytes, log);
    if (ok) {
        codec.ResetDecoder();
        RoundTripCheck check(file.bytes.data(), file.bytes.size());
        ok = DecodeAll(codec, file, packetBytes, log, &check) && check.Complete();
    }
    m.roundTripOk = ok;
    // TimedRun later compares its own payload size with this value, so the warm-up must come
    // before any timed run.
    m.outputBytes = log.PayloadBytes();
    m.packets = log.PacketCount();
    m.messages = log.MessageCount();
}

// Resets stay outside both clocks. Each call adds one sample to both vectors, even on failure; if
// encoding fails, the decode sample times almost nothing. With no content check in the timed
// decode, the verdict rests on the codec's own result and on the payload size matching the
// warm-up.
bool TimedRun(PacketCodec& codec, const InputFile& file, size_t packetBytes, PacketLog& log, Measurement& m) {
    codec.ResetEncoder();
    const auto encodeStart = Clock::now();
    const bool encoded = EncodeAll(codec, file, packetBytes, log);
    m.encodeSeconds.push_back(SecondsSince(encodeStart));
    codec.ResetDecoder();
    const auto decodeStart = Clock::now();
    const bool decoded = encoded && DecodeAll(codec, file, packetBytes, log, nullptr);
    m.decodeSeconds.push_back(SecondsSince(decodeStart));
    return decoded && log.PayloadBytes() == m.outputBytes;
}

}  // namespace

std::vector<Measurement> RunComparison(const std::vector<InputFile>& files, const ComparisonOptions& options,
                                       std::ostream& progress) {
    std::vector<Measurement> results;
    PacketLog log;
    for (const InputFile& file : files) {
        for (const size_t packetBytes : options.packetSizes) {
            const auto start = Clock::now();
            std::vector<std::unique_ptr<PacketCodec>> codecs;
            for (auto& codec : MakeCodecs(packetBytes)) {
                if (Selected(codec->Name(), options.codecs)) codecs.push_back(std::move(codec));
            }
            log.Reserve(LargestBound(codecs, file.bytes.size(), packetBytes),
                        MessageCount(file.bytes.size(), packetBytes));

            // Every codec pushes one result, available or not, so codecs[k] always belongs to
            // results[first + k].
            const size_t first = results.size();
            for (const auto& codec : codecs) {
                Measurement m;
                m.file = file.name;
                m.packetBytes = packetBytes;
                m.codec = codec->Name();
                m.ours = codec->IsOurs();
                m.reference = codec->IsReference();
                m.available = codec->Available();
                m.inputBytes = file.bytes.size();
                if (m.available) WarmUp(*codec, file, packetBytes, log, m);
                if (m.available && !m.roundTripOk) {
                    progress << "ROUND TRIP FAILED: " << m.codec << " on " << file.name << ", P = " << packetBytes
                             << "\n";
                }
                results.push_back(m);
            }
            for (int run = 0; run < options.runs; ++run) {
                for (size_t turn = 0; turn < codecs.size(); ++turn) {
                    // Rotates the starting codec by one each run, so no codec always follows the
                    // same pause or goes first: with three codecs, run 1 visits 1, 2, 0. With no
                    // codecs the loop body never runs, so the modulo never sees zero.
                    const size_t k = (turn + static_cast<size_t>(run)) % codecs.size();
                    // This reference stays valid because nothing is pushed to results during the
                    // timed runs.
                    Measurement& m = results[first + k];
                    if (!m.available || !m.roundTripOk) continue;
                    if (!TimedRun(*codecs[k], file, packetBytes, log, m)) {
                        // Also makes later runs skip this codec; samples already taken remain.
                        m.roundTripOk = false;
                        progress << "ROUND TRIP FAILED in a timed run: " << m.codec << " on " << file.name
                                 << ", P = " << packetBytes << "\n";
                    }
                }
            }
            // Read after the runs because some figures depend on use, such as Snappy's largest
            // allocation per call.
            for (size_t k = 0; k < codecs.size(); ++k) results[first + k].memory = codecs[k]->Memory();
            progress << file.name << "  P = " << packetBytes << "  " << codecs.size() << " codecs, "
                     << options.runs << " runs: " << SecondsSince(start) << " s\n";
            progress.flush();
        }
    }
    return results;
}

bool RunCallgrindPhase(const InputFile& file, size_t packetBytes, const std::string& codecName,
                       const std::string& phase, std::ostream& report) {
    std::unique_ptr<PacketCodec> codec;
    for (auto& candidate : MakeCodecs(packetBytes)) {
        if (candidate->Name() == codecName) codec = std::move(candidate);
    }
    if (!codec || !codec->Available()) {
        report << "codec " << codecName << " is not available\n";
        return false;
    }
    PacketLog log;
    log.Reserve(MessageCount(file.bytes.size(), packetBytes) * codec->MessageBound(packetBytes),
                MessageCount(file.bytes.size(), packetBytes));
    // Any phase other than "encode" counts the decoder.
    const bool countEncode = phase == "encode";
    codec->ResetEncoder();
    // Collection has to be off when the program starts, or this pair would exclude the phase
    // instead of counting it. Resets stay outside the pairs.
    if (countEncode) NUVBENCH_TOGGLE_COLLECT();
    bool ok = EncodeAll(*codec, file, packetBytes, log);
    if (countEncode) NUVBENCH_TOGGLE_COLLECT();
    codec->ResetDecoder();
    if (!countEncode) NUVBENCH_TOGGLE_COLLECT();
    // A failed encode skips the decode, yet the toggle below still runs and keeps the pair
    // balanced.
    ok = ok && DecodeAll(*codec, file, packetBytes, log, nullptr);
    if (!countEncode) NUVBENCH_TOGGLE_COLLECT();
    // The counted pass ran unchecked, as the timed passes do; check apart.
    codec->ResetDecoder();
    RoundTripCheck check(file.bytes.data(), file.bytes.size());
    ok = ok && DecodeAll(*codec, file, packetBytes, log, &check) && check.Complete();
    report << "codec=" << codecName << " phase=" << phase << " file=" << file.name << " P=" << packetBytes
           << " input_bytes=" << file.bytes.size() << " output_bytes=" << log.PayloadBytes()
           << " round_trip=" << (ok ? "ok" : "FAILED") << "\n";
    return ok;
}

}  // namespace nuvbench
