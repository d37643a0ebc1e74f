// options.cpp - argument parsing in the manner of lz4 and zstd
//
// Short flags may be grouped (-dcf); digits in a group are a level (-9,
// -19 is level 19 and refused later); -o takes its value attached (-oFILE)
// or as the next argument; long options take theirs after '=' or as the
// next argument.  "--" ends the options, and "-" alone is standard input.
#include "options.hpp"

#include <string_view>

namespace nuvreduc::tool {

namespace {

// Turns argv into an Options, stopping at the first argument that cannot be accepted. The top loop
// sends each argument to the inputs, the short-group parser or the long-option parser; both
// parsers receive the loop's index by pointer, so they can consume the following argument as a
// value. Operations given by either spelling meet in one conflict check, and refusals leave as
// kBadOption through this helper. Zero in a numeric field means "not given" throughout, which is
// why a zero typed by the user is refused. Warnings about unused options are worked out afterwards
// from the finished Options.
Status Bad(std::string message) { return Status::Error(kBadOption, std::move(message)); }

// Takes plain decimal digits only, with no sign or space. Nine digits reach at most 999999999,
// which fits in 32 bits, so the sum cannot overflow; leading zeros count toward the nine. On
// failure the target keeps its old value.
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

// Pairs an option's full name with the member it fills, so one loop in ParseLong parses and checks
// them all. A new numeric option needs a row in the table and a uint32_t field whose 0 means "not
// given".
struct NumericOption {
    const char* name;
    uint32_t Options::*field;
};

constexpr NumericOption kNumericOptions[] = {
    {"--window-log", &Options::windowLog},
    {"--table-log", &Options::tableLog},
    {"--max-packet", &Options::maxPacket},
};

// -d then -t (or -dt) tests; any other pair of operations conflicts.
Status SetMode(Options* o, Mode mode) {
    // Both orders are matched, so -td tests just as -dt does.
    const bool testing = (o->mode == Mode::kDecompress && mode == Mode::kTest) ||
                         (o->mode == Mode::kTest && mode == Mode::kDecompress);
    // kCompress is also the starting value, so it counts as "nothing chosen yet" and gives way to
    // any mode. Repeating a mode is accepted, while -d followed by -l is a conflict.
    if (testing) mode = Mode::kTest;
    else if (o->mode != Mode::kCompress && o->mode != mode) return Bad("conflicting operation modes");
    o->mode = mode;
    return Status();
}

// Stops at 0: from the default 2, -q gives 1, -qq gives 0, and further ones change nothing.
void Quieter(Options* o) { o->verbosity = o->verbosity > 0 ? o->verbosity - 1 : 0; }

// Reads the letters after the dash from left to right: -dc9 sets the mode, then toStdout, then
// level 9. The index behind i moves only when -o takes the next argument.
Status ParseShortGroup(std::string_view group, int* i, int argc, char** argv, Options* o) {
    for (size_t k = 1; k < group.size(); ++k) {
        const char c = group[k];
        if (c >= '0' && c <= '9') {
            // Consumes the whole run of digits as one number. For -19, k is 1 and end becomes 3,
            // so the level is 19 rather than 1 and then 9.
            size_t end = k;
            while (end < group.size() && group[end] >= '0' && group[end] <= '9') ++end;
            if (!ParseNumber(group.substr(k, end - k), &o->level)) return Bad("level -" + std::string(group.substr(k)) + " is too large");
            if (o->level == 0) return Bad("level 0 is out of range (levels start at 1)");
            // Steps back to the last digit because the loop's own ++k moves on from there.
            k = end - 1;
            continue;
        }
        Status status;
        switch (c) {
            case 'd': status = SetMode(o, Mode::kDecompress); break;
            case 't': status = SetMode(o, Mode::kTest); break;
            case 'l': status = SetMode(o, Mode::kList); break;
            case 'b': status = SetMode(o, Mode::kBench); break;
            // Help and version set the mode directly instead of through SetMode, so -dh shows the
            // help and reports no conflict.
            case 'h': o->mode = Mode::kHelp; break;
            case 'V': o->mode = Mode::kVersion; break;
            case 'c': o->toStdout = true; break;
            case 'k': o->removeInput = false; break;
            case 'f': o->force = true; break;
            case 'r': o->recursive = true; break;
            case 'q': Quieter(o); break;
            case 'v': ++o->verbosity; break;
            case 'o':
                // The rest of the group is the file name, whatever letters it holds: -of writes to
                // a file named "f" and does not set force. Flags meant to join -o must come before
                // it, as in -fo FILE.
                if (k + 1 < group.size()) o->output = std::string(group.substr(k + 1));
                else if (*i + 1 < argc) o->output = argv[++*i];
                else return Bad("option -o needs a file name");
                // The group is used up here, either as the name or because -o was its last letter.
                return Status();
            default: return Bad(std::string("unknown option -") + c);
        }
        if (!status) return status;
    }
    return Status();
}

Status ParseFormat(std::string_view value, Options* o) {
    if (value == "v1" || value == "1") o->format = REDUCER_V1;
    else if (value == "v2" || value == "2") o->format = REDUCER_V2;
    else return Bad("unknown format '" + std::string(value) + "' (v1 or v2)");
    return Status();
}

// Long options without a value.
Status ParseLongFlag(std::string_view name, Options* o, bool* known) {
    *known = true;
    // Operations return at once with SetMode's status, which may be a conflict; known is already
    // true by then.
    if (name == "--decompress" || name == "--uncompress") return SetMode(o, Mode::kDecompress);
    if (name == "--test") return SetMode(o, Mode::kTest);
    if (name == "--list") return SetMode(o, Mode::kList);
    if (name == "--bench") return SetMode(o, Mode::kBench);
    if (name == "--inspect") return SetMode(o, Mode::kInspect);
    if (name == "--compress") return SetMode(o, Mode::kCompress);
    if (name == "--stdout") o->toStdout = true;
    else if (name == "--keep") o->removeInput = false;
    else if (name == "--rm") o->removeInput = true;
    else if (name == "--force") o->force = true;
    else if (name == "--recursive") o->recursive = true;
    else if (name == "--quiet") Quieter(o);
    else if (name == "--verbose") ++o->verbosity;
    else if (name == "--help") o->mode = Mode::kHelp;
    else if (name == "--version") o->mode = Mode::kVersion;
    else *known = false;
    // An unknown name also ends here with a good status, so the caller has to look at known as
    // well.
    return Status();
}

Status ParseLong(std::string_view arg, int* i, int argc, char** argv, Options* o) {
    const size_t eq = arg.find('=');
    // Without '=', eq is npos and substr yields the whole argument.
    const std::string_view name = arg.substr(0, eq);
    const bool attached = eq != std::string_view::npos;
    // An attached value wins even when empty, so "--window-log=" fails as a number and does not
    // reach for the next argument. Otherwise the next argument is taken, even one that starts with
    // a dash, and the index moves past it so that ParseOptions does not read it again.
    auto value = [&](std::string_view* out) {
        if (attached) *out = arg.substr(eq + 1);
        else if (*i + 1 < argc) *out = argv[++*i];
        else return false;
        return true;
    };
    for (const NumericOption& option : kNumericOptions) {
        if (name != option.name) continue;
        std::string_view text;
        if (!value(&text) || !ParseNumber(text, &(o->*option.field)))
            return Bad("option " + std::string(name) + " needs a number, got '" + std::string(text) + "'");
        // 0 stands for "not given" inside; given, it is out of every range.
        if (o->*option.field == 0) return Bad(std::string(name) + "=0 is out of range");
        return Status();
    }
    if (name == "--module" || name == "--output" || name == "--format") {
        std::string_view text;
        if (!value(&text)) return Bad("option " + std::string(name) + " needs a value");
        if (name == "--format") return ParseFormat(text, o);
        (name == "--module" ? o->module : o->output) = std::string(text);
        return Status();
    }
    bool known = false;
    Status status = ParseLongFlag(name, o, &known);
    // Tested before the attached value, so a misspelt "--lisst=1" is called unknown rather than an
    // option that takes no value.
    if (!known) return Bad("unknown option " + std::string(name));
    if (attached) return Bad("option " + std::string(name) + " takes no value");
    return status;
}

}  // namespace

Status ParseOptions(int argc, char** argv, Options* o) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        Status status;
        // The order of the tests matters: the empty check guards arg[0], and "-" must be caught
        // before the short-group branch. After "--", even "-d" is a file name.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') o->inputs.emplace_back(arg);
        else if (arg == "--") optionsEnded = true;
        else if (arg.substr(0, 2) != "--") status = ParseShortGroup(arg, &i, argc, argv, o);
        else status = ParseLong(arg, &i, argc, argv, o);
        if (!status) return status;
    }
    return Status();
}

std::vector<std::string> IgnoredOptions(const Options& o) {
    std::vector<std::string> ignored;
    // Bench counts as encoding because it compresses too, so its level and parameters are used.
    const bool encodes = o.mode == Mode::kCompress || o.mode == Mode::kBench;
    if (!encodes) {
        if (o.level || o.format || o.windowLog || o.tableLog || o.maxPacket)
            ignored.push_back("levels, --format and the parameters are read from the file; the ones given are ignored");
        return ignored;
    }
    // Compression without --format writes the default version; -b without it runs both.
    const int32_t format = o.format == 0 && o.mode == Mode::kCompress ? DefaultParams(0).version : o.format;
    // A bench without --format keeps format 0 here and gets no warning, since its version 1 run
    // does use the match table.
    const bool version2Only = format == REDUCER_V2;
    if (o.tableLog && version2Only) ignored.push_back("--table-log is ignored: version 2 has no match table");
    return ignored;
}

// The ranges and defaults in this text are written out by hand, so a change to a limit or default
// has to be repeated here. The pointer is to a string literal and must not be freed.
const char* UsageText() {
    return "Usage: nuvreduc [OPTION]... [FILE]...\n"
           "Compress FILEs to FILE.nuvr (default), or decompress them.\n"
           "With no FILE, or when FILE is -, read standard input and write standard output.\n"
           "\n"
           "Operations:\n"
           "  (none)              compress\n"
           "  -d, --decompress    decompress FILE.nuvr to FILE\n"
           "  -t, --test          test the integrity of compressed files (-dt too)\n"
           "  -l, --list          list parameters, packets and ratio of compressed files\n"
           "  -b, --bench         benchmark compression and decompression in memory\n"
           "      --inspect       dump the packets of a compressed file\n"
           "  -h, --help          show this help;  -V, --version  show the version\n"
           "\n"
           "Format, level and parameters:\n"
           "      --format=v1|v2  packet format (default v1; -b without it runs both)\n"
           "  -1 ... -12          level: version 1 takes 1 to 12 (default 5), version 2 1 to 3 (default 1)\n"
           "      --window-log=N  ring of 2^N bytes (v1 10..20, default 15; v2 4..24, default:\n"
           "                      the smallest that holds a file of known size, at most 24)\n"
           "      --table-log=N   version 1 match table of 2^N entries (10..15, default 15)\n"
           "      --max-packet=N  largest packet in bytes (v1 3..32769, v2 10..65535; default 16384)\n"
           "\n"
           "Files:\n"
           "  -c, --stdout        write to standard output (even a terminal)\n"
           "  -o FILE             write to FILE (one input only)\n"
           "  -r, --recursive     the files of directories, and of the directories in them\n"
           "  -k, --keep          keep the input files (default)\n"
           "      --rm            remove each input file after success\n"
           "  -f, --force         overwrite existing output files; read or write a terminal\n"
           "  -q, --quiet         less output (-qq: errors only);  -v, --verbose  more\n"
           "      --module=FILE   use the module file FILE instead of the built-in core\n"
           "\n"
           "Exit status: 0 when every file succeeded, 1 after an error, 2 after a warning\n"
           "(an entry of a tree that could not be read, an input that --rm kept).\n";
}

}  // namespace nuvreduc::tool
