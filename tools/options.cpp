// options.cpp - argument parsing in the manner of lz4 and zstd
//
// Short flags may be grouped (-dcf); -o takes its value attached (-oFILE)
// or as the next argument; long options take theirs after '=' or as the
// next argument.  "--" ends the options, and "-" alone is standard input.
#include "options.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace nuvreduc::tool {

namespace {

bool ParseNumber(std::string_view text, uint32_t* value) {
    if (text.empty() || text.size() > 9) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    *value = v;
    return true;
}

struct LongValue {
    const char* name;
    uint32_t Options::*field;
};

constexpr LongValue kNumericOptions[] = {
    {"--window-log", &Options::windowLog},
    {"--table-log", &Options::tableLog},
    {"--max-packet", &Options::maxPacket},
};

bool SetMode(Options* o, Mode mode, std::string* why) {
    if (o->mode != Mode::kCompress && o->mode != mode) {
        *why = "conflicting operation modes";
        return false;
    }
    o->mode = mode;
    return true;
}

bool ParseShortGroup(std::string_view group, int* i, int argc, char** argv, Options* o, std::string* why) {
    for (size_t k = 1; k < group.size(); ++k) {
        const char c = group[k];
        switch (c) {
            case '1': o->version = 1; break;
            case '2': o->version = 2; break;
            case 'd': if (!SetMode(o, Mode::kDecompress, why)) return false; break;
            case 't': if (!SetMode(o, Mode::kTest, why)) return false; break;
            case 'l': if (!SetMode(o, Mode::kList, why)) return false; break;
            case 'b': if (!SetMode(o, Mode::kBench, why)) return false; break;
            case 'h': o->mode = Mode::kHelp; break;
            case 'V': o->mode = Mode::kVersion; break;
            case 'c': o->toStdout = true; break;
            case 'k': o->removeInput = false; break;
            case 'f': o->force = true; break;
            case 'q': o->verbosity = o->verbosity > 0 ? o->verbosity - 1 : 0; break;
            case 'v': ++o->verbosity; break;
            case 'o':
                if (k + 1 < group.size()) {
                    o->output = std::string(group.substr(k + 1));
                } else if (*i + 1 < argc) {
                    o->output = argv[++*i];
                } else {
                    *why = "option -o needs a file name";
                    return false;
                }
                return true;
            default: *why = std::string("unknown option -") + c; return false;
        }
    }
    return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* o, std::string* why) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            o->inputs.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.substr(0, 2) != "--") {
            if (!ParseShortGroup(arg, &i, argc, argv, o, why)) return false;
            continue;
        }
        const size_t eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        bool handled = false;
        for (const LongValue& option : kNumericOptions) {
            if (name != option.name) continue;
            std::string_view value;
            if (eq != std::string_view::npos) value = arg.substr(eq + 1);
            else if (i + 1 < argc) value = argv[++i];
            if (!ParseNumber(value, &(o->*option.field))) {
                *why = "option " + std::string(name) + " needs a number, got '" + std::string(value) + "'";
                return false;
            }
            handled = true;
        }
        if (handled) continue;
        if (name == "--module" || name == "--output") {
            std::string value;
            if (eq != std::string_view::npos) value = std::string(arg.substr(eq + 1));
            else if (i + 1 < argc) value = argv[++i];
            else {
                *why = "option " + std::string(name) + " needs a file name";
                return false;
            }
            (name == "--module" ? o->module : o->output) = value;
            continue;
        }
        if (eq != std::string_view::npos) {
            *why = "option " + std::string(name) + " takes no value";
            return false;
        }
        if (arg == "--decompress" || arg == "--uncompress") { if (!SetMode(o, Mode::kDecompress, why)) return false; }
        else if (arg == "--test") { if (!SetMode(o, Mode::kTest, why)) return false; }
        else if (arg == "--list") { if (!SetMode(o, Mode::kList, why)) return false; }
        else if (arg == "--bench") { if (!SetMode(o, Mode::kBench, why)) return false; }
        else if (arg == "--inspect") { if (!SetMode(o, Mode::kInspect, why)) return false; }
        else if (arg == "--compress") { if (!SetMode(o, Mode::kCompress, why)) return false; }
        else if (arg == "--stdout") o->toStdout = true;
        else if (arg == "--keep") o->removeInput = false;
        else if (arg == "--rm") o->removeInput = true;
        else if (arg == "--force") o->force = true;
        else if (arg == "--quiet") o->verbosity = o->verbosity > 0 ? o->verbosity - 1 : 0;
        else if (arg == "--verbose") ++o->verbosity;
        else if (arg == "--help") o->mode = Mode::kHelp;
        else if (arg == "--version") o->mode = Mode::kVersion;
        else {
            *why = "unknown option " + std::string(arg);
            return false;
        }
    }
    return true;
}

const char* UsageText() {
    return "Usage: nuvreduc [OPTION]... [FILE]...\n"
           "Compress FILEs to FILE.nuvr (default), or decompress them.\n"
           "With no FILE, or when FILE is -, read standard input and write standard output.\n"
           "\n"
           "Operations:\n"
           "  (none)              compress\n"
           "  -d, --decompress    decompress FILE.nuvr to FILE\n"
           "  -t, --test          test the integrity of compressed files\n"
           "  -l, --list          list parameters, packets and ratio of compressed files\n"
           "  -b, --bench         benchmark compression and decompression in memory\n"
           "      --inspect       dump the packets of a compressed file\n"
           "  -h, --help          show this help;  -V, --version  show the version\n"
           "\n"
           "Algorithm and parameters:\n"
           "  -1, -2              algorithm version 1 or 2 (default 2; -b without them runs both)\n"
           "      --window-log=N  ring of 2^N bytes (v1 10..20, default 15; v2 4..24, default 24)\n"
           "      --table-log=N   version 1 match table of 2^N entries (10..15, default 15)\n"
           "      --max-packet=N  largest packet in bytes (v1 3..32769, v2 10..65535; default 16384)\n"
           "\n"
           "Files:\n"
           "  -c, --stdout        write to standard output\n"
           "  -o FILE             write to FILE (one input only)\n"
           "  -k, --keep          keep the input files (default)\n"
           "      --rm            remove each input file after success\n"
           "  -f, --force         overwrite existing output files\n"
           "  -q, --quiet         less output (-qq: errors only);  -v, --verbose  more\n"
           "      --module=FILE   use the module file FILE instead of the built-in core\n"
           "\n"
           "Exit status: 0 when every file succeeded, 1 otherwise.\n";
}

}  // namespace nuvreduc::tool
