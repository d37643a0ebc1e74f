// report.cpp - Markdown tables and CSV of the measured figures
#include "report.h"

#include <stdio.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <tuple>

namespace nuvbench {

namespace {

// Keeps the order of first appearance, which becomes the order of rows and columns in the tables.
// The search is linear, which suits short lists of files, sizes and codecs.
template <typename T>
void AddOnce(std::vector<T>& list, const T& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

struct Axes {
    std::vector<std::string> files;
    std::vector<size_t> packetSizes;
    std::vector<std::string> codecs;
};

// Collects the distinct files, packet sizes and codecs, so the tables can walk a full grid even
// when some combinations were not measured.
Axes AxesOf(const std::vector<Measurement>& results) {
    Axes axes;
    for (const Measurement& m : results) {
        AddOnce(axes.files, m.file);
        AddOnce(axes.packetSizes, m.packetBytes);
        AddOnce(axes.codecs, m.codec);
    }
    return axes;
}

// Returns the first match as a pointer into `results`, so it holds only while that vector is
// unchanged. A combination that was not measured gives null, which the callers print as an empty
// or n/a cell.
const Measurement* Find(const std::vector<Measurement>& results, const std::string& file, size_t packetBytes,
                        const std::string& codec) {
    for (const Measurement& m : results) {
        if (m.file == file && m.packetBytes == packetBytes && m.codec == codec) return &m;
    }
    return nullptr;
}

// `format` must hold exactly one floating-point conversion; text beyond 63 characters is cut off.
std::string Format(const char* format, double value) {
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

// The number of decimals is chosen before rounding, so 99.97 prints as 100.0 while 100.4 prints as
// 100.
std::string Speed(double mbs) { return Format(mbs >= 100 ? "%.0f" : "%.1f", mbs); }
std::string Ratio(double ratio) { return Format("%.3f", ratio); }
std::string KiB(size_t bytes) { return Format("%.1f", bytes / 1024.0); }

std::string WithThousands(size_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is left: 1234567 has 6 left at i = 1
        // and 3 left at i = 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// Each packet size takes three columns, with P= named in the first only. The rule line below must
// have the same number of columns, or Markdown does not read it as a table.
void WriteHeader(std::ostream& out, const std::vector<size_t>& packetSizes, const char* first,
                 const char* a, const char* b, const char* c) {
    out << "| " << first << " |";
    for (size_t p : packetSizes) out << " P=" << p << " " << a << " | " << b << " | " << c << " |";
    out << "\n|---|";
    for (size_t i = 0; i < packetSizes.size(); ++i) out << "---:|---:|---:|";
    out << "\n";
}

// Every branch writes exactly three cells, so later packet sizes stay under their own headings.
// Availability is tested before the round trip, so a codec that is not built is never shown as
// failed.
void WriteCells(std::ostream& out, const Measurement* m) {
    if (m == nullptr) {
        out << " | | |";
    } else if (!m->available) {
        out << " not built | | |";
    } else if (!m->roundTripOk) {
        out << " FAILED | | |";
    } else {
        out << " " << Speed(m->CompressMBs()) << " | " << Speed(m->DecompressMBs()) << " | " << Ratio(m->Ratio())
            << " |";
    }
}

void WriteFileTable(std::ostream& out, const std::vector<Measurement>& results, const Axes& axes,
                    const std::string& file) {
    size_t bytes = 0;
    for (const Measurement& m : results) {
        if (m.file == file) bytes = m.inputBytes;
    }
    out << "### " << file << " (" << WithThousands(bytes) << " bytes)\n\n";
    WriteHeader(out, axes.packetSizes, "codec", "comp MB/s", "dec MB/s", "ratio");
    for (const std::string& codec : axes.codecs) {
        out << "| " << codec << " |";
        for (size_t p : axes.packetSizes) WriteCells(out, Find(results, file, p, codec));
        out << "\n";
    }
    out << "\n";
}

// Adds up one codec at one packet size over all files. A single unusable measurement marks the sum
// incomplete, since totals over fewer files would not compare with those of the other codecs.
Aggregate Sum(const std::vector<Measurement>& results, size_t packetBytes, const std::string& codec) {
    Aggregate sum;
    for (const Measurement& m : results) {
        if (m.packetBytes != packetBytes || m.codec != codec) continue;
        if (!m.Usable()) {
            sum.complete = false;
            continue;
        }
        sum.inputBytes += m.inputBytes;
        sum.outputBytes += m.outputBytes;
        // Adding times rather than averaging speeds lets slow files weigh in full: 10 MB in 0.1 s
        // and 10 MB in 1 s give 20 / 1.1 = 18.2 MB/s, not the mean of 100 and 10.
        sum.encodeSeconds += Median(m.encodeSeconds);
        sum.decodeSeconds += Median(m.decodeSeconds);
    }
    return sum;
}

void WriteSumTable(std::ostream& out, const std::vector<Measurement>& results, const Axes& axes) {
    out << "### All files together\n\n"
        << "Total input bytes over the total of the per-file median times; ratio of the total bytes.\n\n";
    WriteHeader(out, axes.packetSizes, "codec", "comp MB/s", "dec MB/s", "ratio");
    for (const std::string& codec : axes.codecs) {
        out << "| " << codec << " |";
        for (size_t p : axes.packetSizes) {
            const Aggregate sum = Sum(results, p, codec);
            // The byte count is tested as well because a combination with no measurements leaves
            // `complete` true.
            if (!sum.complete || sum.inputBytes == 0) {
                out << " n/a | | |";
            } else {
                out << " " << Speed(sum.CompressMBs()) << " | " << Speed(sum.DecompressMBs()) << " | "
                    << Ratio(sum.Ratio()) << " |";
            }
        }
        out << "\n";
    }
    out << "\n";
}

void WriteMemoryTable(std::ostream& out, const std::vector<Measurement>& results, const Axes& axes) {
    out << "### State memory (KiB, encoder / decoder)\n\n| codec |";
    for (size_t p : axes.packetSizes) out << " P=" << p << " |";
    out << " how it was had |\n|---|";
    for (size_t i = 0; i < axes.packetSizes.size(); ++i) out << "---:|";
    out << "---|\n";
    for (const std::string& codec : axes.codecs) {
        out << "| " << codec << " |";
        std::string note;
        for (size_t p : axes.packetSizes) {
            // One figure stands for all files: the last file whose measurement is available wins.
            // A failed round trip does not exclude it, as only availability is tested.
            const Measurement* m = nullptr;
            for (const std::string& file : axes.files) {
                if (const Measurement* found = Find(results, file, p, codec); found && found->available) m = found;
            }
            if (m == nullptr) {
                out << " n/a |";
                continue;
            }
            out << " " << KiB(m->memory.encoder) << " / " << KiB(m->memory.decoder) << " |";
            // The row has a single note, so the last packet size with a figure supplies it.
            note = m->memory.note;
        }
        out << " " << note << " |\n";
    }
    out << "\n";
}

}  // namespace

void WriteMarkdownTables(std::ostream& out, const std::vector<Measurement>& results) {
    const Axes axes = AxesOf(results);
    out << "MB/s are 10^6 input bytes per second, the median of the timed runs; ratio is packet bytes over input "
           "bytes (lower is better), framing not counted.\n\n";
    for (const std::string& file : axes.files) WriteFileTable(out, results, axes, file);
    // With one file the totals would only repeat that file's own table.
    if (axes.files.size() > 1) WriteSumTable(out, results, axes);
    WriteMemoryTable(out, results, axes);
}

// Writes one row per measurement, including codecs that are not built or failed; the flag columns
// tell them apart, and speeds without timed runs come out as 0.00. The values must stay in the
// order of the names in the header line, as nothing else ties them together.
void WriteCsv(std::ostream& out, const std::vector<Measurement>& results) {
    out << "file,packet_bytes,codec,ours,available,round_trip_ok,input_bytes,output_bytes,ratio,messages,packets,"
           "compress_mbs,decompress_mbs,compress_spread,decompress_spread,runs,encoder_state_bytes,"
           "decoder_state_bytes\n";
    for (const Measurement& m : results) {
        out << m.file << "," << m.packetBytes << "," << m.codec << "," << (m.ours ? 1 : 0) << ","
            << (m.available ? 1 : 0) << "," << (m.roundTripOk ? 1 : 0) << "," << m.inputBytes << ","
            << m.outputBytes << "," << Format("%.5f", m.Ratio()) << "," << m.messages << "," << m.packets << ","
            << Format("%.2f", m.CompressMBs()) << "," << Format("%.2f", m.DecompressMBs()) << ","
            << Format("%.3f", m.CompressSpread()) << "," << Format("%.3f", m.DecompressSpread()) << ","
            << m.encodeSeconds.size() << "," << m.memory.encoder << "," << m.memory.decoder << "\n";
    }
}

}  // namespace nuvbench
