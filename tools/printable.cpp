// printable.cpp - control characters and stray bytes escaped for printing
#include "printable.hpp"

#include <cstdint>

namespace nuvreduc::tool {

namespace {

void Escape(uint8_t byte, std::string* out) {
    static const char digits[] = "0123456789abcdef";
    switch (byte) {
        case '\n': *out += "\\n"; return;
        case '\t': *out += "\\t"; return;
        case '\r': *out += "\\r"; return;
        default: break;
    }
    *out += "\\x";
    *out += digits[byte >> 4];
    *out += digits[byte & 15];
}

// The length of the well-formed UTF-8 sequence at the start of `text` whose
// code point is printable (not C1, not a surrogate, at most U+10FFFF), or 0.
size_t PrintableSequence(std::string_view text) {
    const auto at = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = at(0);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (lead > 0xF4 || length == 0 || text.size() < length) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (at(i) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};  // below: C1 controls, or overlong
    if (code < least[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const uint8_t byte = static_cast<uint8_t>(text[0]);
        size_t take = 1;
        if (byte >= 0x80) take = PrintableSequence(text);
        if (take != 0 && byte >= 0x20 && byte != 0x7F) out.append(text.substr(0, take));
        else Escape(byte, &out), take = 1;
        text.remove_prefix(take);
    }
    return out;
}

}  // namespace nuvreduc::tool
