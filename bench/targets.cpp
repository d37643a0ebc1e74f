// targets.cpp - the target conditions, checked per file and packet size:
// against the fastest peers, and against the codecs of the same class
#include "targets.h"

#include <stdio.h>

#include <ostream>
#include <string>

namespace nuvbench {

namespace {

// Turns benchmark measurements into pass or fail tables in Markdown. Both writers walk the same
// grid of files and packet sizes, fetch figures by codec name through Find, and divide our speed
// by the peer's. A lookup that finds nothing gives a null pointer, which travels on as an unknown
// result: the cell shows a placeholder and no verdict is counted. Known results are counted in a
// Tally local to each writer, and its notMet count is the return value.
const char* const kTargetFiles[] = {"dickens", "xml", "ooffice", "x-ray"};
const size_t kTargetPacketSizes[] = {1000, 4000};
const char* const kVersion1 = "v1";
// Both tables cut the first three characters off these names to label the entries in a cell, so a
// new name needs a prefix of exactly that length.
const char* const kVersion2[] = {"v2-w15", "v2-w16"};
const char* const kLz4 = "lz4-stream";
const char* const kZstd = "zstd-1-flush";

// Lower bounds on our speed divided by the peer's. Reaching a bound exactly counts as met.
constexpr double kV1CompressVsLz4 = 1.0;
constexpr double kV1DecompressVsLz4 = 0.5;
constexpr double kV2CompressVsLz4 = 0.8;
constexpr double kV2DecompressVsZstd = 3.0;

// Linear search in which the first usable match wins. The pointer refers into `results`, so it
// holds only while that vector is left unchanged.
const Measurement* Find(const std::vector<Measurement>& results, const std::string& file, size_t packetBytes,
                        const std::string& codec) {
    for (const Measurement& m : results) {
        // A measurement that is not usable is passed over rather than ending the search, so the
        // speeds divided later come from usable entries only.
        if (m.file == file && m.packetBytes == packetBytes && m.codec == codec && m.Usable()) return &m;
    }
    return nullptr;
}

// Rounds for display only; verdicts are taken on the unrounded value. A factor of 0.797 prints as
// "0.80x" and still misses a bound of 0.8.
std::string Times(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.2fx", value);
    return text;
}

struct Check {
    bool known = false;
    bool met = false;
    std::string detail;
};

// The two directions may be held against different peers: v1 uses lz4 for both, v2 uses lz4 for
// compression and zstd for decompression. With 400 against 500 MB/s and 1800 against 600 MB/s the
// factors are 0.8 and 3.0, which just meets the v2 bounds.
Check SpeedCheck(const Measurement* ours, const Measurement* compressPeer, double compressFactor,
                 const Measurement* decompressPeer, double decompressFactor) {
    Check check;
    // One absent figure leaves the whole check unknown, even when the other direction could be
    // computed.
    if (!ours || !compressPeer || !decompressPeer) return check;
    const double c = ours->CompressMBs() / compressPeer->CompressMBs();
    const double d = ours->DecompressMBs() / decompressPeer->DecompressMBs();
    check.known = true;
    check.met = c >= compressFactor && d >= decompressFactor;
    check.detail = "comp " + Times(c) + ", dec " + Times(d);
    return check;
}

// All three comparisons are strict, so a peer that ties in any one of them does not dominate. A
// lower Ratio() counts as smaller.
bool Dominates(const Measurement& peer, const Measurement& ours) {
    return peer.CompressMBs() > ours.CompressMBs() && peer.DecompressMBs() > ours.DecompressMBs() &&
           peer.Ratio() < ours.Ratio();
}

// Needs only our own figure to be known. If no peer was measured for this file and packet size,
// the check counts as met with an empty detail.
Check NotDominated(const std::vector<Measurement>& results, const Measurement* ours) {
    Check check;
    if (!ours) return check;
    check.known = true;
    check.met = true;
    for (const Measurement& peer : results) {
        if (peer.file != ours->file || peer.packetBytes != ours->packetBytes) continue;
        // Skips our own codecs, so v1 and v2 are never held against each other, and the reference
        // entries, which are no peers.
        if (peer.ours || peer.reference || !peer.Usable()) continue;
        if (Dominates(peer, *ours)) {
            // `met` also tells whether this is the first dominating peer, so the text must be
            // added before the flag is cleared. Two such peers A and B give "by A, B".
            check.detail += (check.met ? "by " : ", ") + peer.codec;
            check.met = false;
        }
    }
    return check;
}

struct Tally {
    int met = 0;
    int notMet = 0;
};

// Formatting a cell also counts it, so each check must pass through here exactly once. An unknown
// check returns early and touches neither counter.
std::string Cell(const Check& check, Tally& tally) {
    if (!check.known) return "no figures";
    (check.met ? tally.met : tally.notMet) += 1;
    std::string text = check.met ? "met" : "**not met**";
    if (!check.detail.empty()) text += " (" + check.detail + ")";
    return text;
}

}  // namespace

int WriteTargets(std::ostream& out, const std::vector<Measurement>& results) {
    out << "## Targets\n\n"
        << "1. v1 compresses at least as fast as lz4-stream and decompresses at least half as fast.\n"
        << "2. v2 compresses at least 0.8 times as fast as lz4-stream and decompresses at least 3 times as fast "
           "as zstd-1-flush.\n"
        << "3. No peer is faster in both directions and smaller than v1 (memcpy is not a peer).\n"
        << "4. The same for v2.\n\n"
        << "Factors are ours over the peer's figure. v2 is checked at windowLog 15 and 16.\n\n"
        << "| file | P | 1: v1 vs LZ4 | 2: v2 vs LZ4 / zstd | 3: v1 not dominated | 4: v2 not dominated |\n"
        << "|---|---:|---|---|---|---|\n";
    Tally tally;
    for (const char* file : kTargetFiles) {
        for (const size_t p : kTargetPacketSizes) {
            const Measurement* v1 = Find(results, file, p, kVersion1);
            const Measurement* lz4 = Find(results, file, p, kLz4);
            const Measurement* zstd = Find(results, file, p, kZstd);
            // A row needs at least one figure of ours; peer figures alone do not produce one. The
            // decision falls before any Cell call, so a skipped row adds nothing to the tally.
            bool anyFigures = v1 != nullptr;
            for (const char* v2 : kVersion2) anyFigures = anyFigures || Find(results, file, p, v2) != nullptr;
            if (!anyFigures) continue;
            out << "| " << file << " | " << p << " | "
                << Cell(SpeedCheck(v1, lz4, kV1CompressVsLz4, lz4, kV1DecompressVsLz4), tally) << " | ";
            // Both v2 columns are collected in one loop but written later, because the v1
            // dominance column stands between them.
            std::string speed2;
            std::string dominance2;
            for (const char* v2name : kVersion2) {
                const Measurement* v2 = Find(results, file, p, v2name);
                // Skips "v2-", so "v2-w15" gives the label "w15: ".
                const std::string label = std::string(v2name + 3) + ": ";
                speed2 += (speed2.empty() ? "" : "<br>") + label +
                          Cell(SpeedCheck(v2, lz4, kV2CompressVsLz4, zstd, kV2DecompressVsZstd), tally);
                dominance2 += (dominance2.empty() ? "" : "<br>") + label + Cell(NotDominated(results, v2), tally);
            }
            out << speed2 << " | " << Cell(NotDominated(results, v1), tally) << " | " << dominance2 << " |\n";
        }
    }
    // The total leaves out unknown checks. A row holds six checks, two for v1 and four for v2, so
    // a complete run over four files and two packet sizes gives 48.
    out << "\n" << tally.met << " of " << tally.met + tally.notMet << " checks met.\n\n";
    return tally.notMet;
}

namespace {

// Against the codecs of the same class, for the library's table and the
// module file's (both run the same portable code; the two figures show that
// the loaded module costs nothing beside the linked library).
constexpr double kV1DecompressVsLibdeflate6 = 1.0;
constexpr double kV1CompressVsLibdeflate1 = 0.75;
constexpr double kV2DecompressVsZstdClass = 0.8;
constexpr double kV2CompressVsZstd = 1.5;
const char* const kLibdeflate1 = "libdeflate-1-anchor";
const char* const kLibdeflate6 = "libdeflate-6-anchor";
// Index 0 is the library's table and index 1 the module file's. The two-element Ratio arrays below
// use the same order, and ClassCell prints in it.
const char* const kTableSuffixes[] = {"", "-module"};

// A quotient of two speeds, not a compression ratio. The default state, returned when either side
// is missing, is unknown.
struct Ratio {
    bool known = false;
    double value = 0;
};

Ratio CompressRatio(const Measurement* ours, const Measurement* peer) {
    if (!ours || !peer) return {};
    return {true, ours->CompressMBs() / peer->CompressMBs()};
}

Ratio DecompressRatio(const Measurement* ours, const Measurement* peer) {
    if (!ours || !peer) return {};
    return {true, ours->DecompressMBs() / peer->DecompressMBs()};
}

// "1.23 met" or "0.45 **not met**" for each table, library first.
std::string ClassCell(const Ratio (&ratios)[2], double target, Tally& tally) {
    std::string text;
    for (int t = 0; t < 2; ++t) {
        if (t == 1) text += " / ";
        // A missing figure prints a dash and is not counted, while the other table's figure is
        // still judged by itself.
        if (!ratios[t].known) {
            text += "-";
            continue;
        }
        // Compares the unrounded value, so 0.746 against a target of 0.75 prints "0.75 **not
        // met**".
        const bool met = ratios[t].value >= target;
        (met ? tally.met : tally.notMet) += 1;
        char figure[32];
        snprintf(figure, sizeof figure, "%.2f", ratios[t].value);
        text += std::string(figure) + (met ? " met" : " **not met**");
    }
    return text;
}

}  // namespace

// Unlike WriteTargets, this gives every direction its own verdict, and one for each table, so a
// single cell can add two or, for v2, four results to the tally.
int WriteClassTargets(std::ostream& out, const std::vector<Measurement>& results) {
    out << "## Targets against the codecs of the same class\n\n"
        << "5. v1 decompresses at least as fast as libdeflate level 6 (the whole file in one call).\n"
        << "6. v1 compresses at least 0.75 times as fast as libdeflate level 1 (the whole file in one call).\n"
        << "7. v2 decompresses at least 0.8 times as fast as zstd-1-flush.\n"
        << "8. v2 compresses at least 1.5 times as fast as zstd-1-flush.\n\n"
        << "Each cell: ours over the peer's figure through the library's table / through the module file "
           "(the -module codecs). v2 at windowLog 15 and 16.\n\n"
        << "| file | P | 5: v1 dec | 6: v1 comp | 7: v2 dec | 8: v2 comp |\n"
        << "|---|---:|---|---|---|---|\n";
    Tally tally;
    for (const char* file : kTargetFiles) {
        for (const size_t p : kTargetPacketSizes) {
            const Measurement* zstd = Find(results, file, p, kZstd);
            const Measurement* deflate1 = Find(results, file, p, kLibdeflate1);
            const Measurement* deflate6 = Find(results, file, p, kLibdeflate6);
            Ratio v1Dec[2], v1Comp[2];
            bool any = false;
            for (int t = 0; t < 2; ++t) {
                // Builds names such as "v1" and "v1-module". The peer has no such variant, so both
                // tables are divided by the same peer measurement.
                const Measurement* v1 = Find(results, file, p, std::string(kVersion1) + kTableSuffixes[t]);
                any = any || v1 != nullptr;
                v1Dec[t] = DecompressRatio(v1, deflate6);
                v1Comp[t] = CompressRatio(v1, deflate1);
            }
            std::string v2Dec, v2Comp;
            for (const char* v2name : kVersion2) {
                Ratio dec[2], comp[2];
                for (int t = 0; t < 2; ++t) {
                    const Measurement* v2 = Find(results, file, p, std::string(v2name) + kTableSuffixes[t]);
                    any = any || v2 != nullptr;
                    dec[t] = DecompressRatio(v2, zstd);
                    comp[t] = CompressRatio(v2, zstd);
                }
                const std::string label = std::string(v2name + 3) + ": ";
                // One line per window size, for example "w15: 0.85 met / 0.79 **not met**".
                v2Dec += (v2Dec.empty() ? "" : "<br>") + label + ClassCell(dec, kV2DecompressVsZstdClass, tally);
                v2Comp += (v2Comp.empty() ? "" : "<br>") + label + ClassCell(comp, kV2CompressVsZstd, tally);
            }
            // The v2 cells have already gone through ClassCell here. That does not disturb the
            // tally: without any figure of ours all their ratios are unknown and count nothing.
            // The v1 cells are formatted only after this test.
            if (!any) continue;
            out << "| " << file << " | " << p << " | " << ClassCell(v1Dec, kV1DecompressVsLibdeflate6, tally)
                << " | " << ClassCell(v1Comp, kV1CompressVsLibdeflate1, tally) << " | " << v2Dec << " | " << v2Comp
                << " |\n";
        }
    }
    // A complete row holds twelve verdicts, four for v1 and eight for v2, so a full run gives 96.
    out << "\n" << tally.met << " of " << tally.met + tally.notMet << " checks met.\n\n";
    return tally.notMet;
}

}  // namespace nuvbench
