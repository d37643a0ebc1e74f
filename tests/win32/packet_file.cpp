// packet_file.cpp - writing, reading and comparing packet files
#include "packet_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace nuvreduc::crosscheck {

namespace {

// Turns a list of packet cases into one byte image and back, and puts into words where two cases
// part. The writer appends the fields in the order in which the reader takes them, so a change to
// the layout must be made on both sides. Reading goes through a cursor that refuses to pass the
// end of the loaded bytes, and the first refusal ends the read with a message naming the case or
// packet.
constexpr char kMagic[8] = {'N', 'U', 'V', 'R', 'P', 'K', 'T', '1'};

// Shifting instead of copying memory gives the low byte first on any host: 0x1234 in 2 bytes
// becomes 0x34, 0x12.
void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // pos_ never passes the size, so this subtraction cannot wrap, while pos_ + n could overflow.
    // A refused request leaves the position alone. A granted one returns a pointer into the
    // vector, valid as long as the vector is neither changed nor destroyed.
    bool Take(size_t n, const uint8_t** at) {
        if (bytes_.size() - pos_ < n) return false;
        *at = bytes_.data() + pos_;
        pos_ += n;
        return true;
    }
    bool Number(int width, uint32_t* value) {
        const uint8_t* at;
        if (!Take(width, &at)) return false;
        *value = 0;
        // Each byte is widened before the shift, so the top byte of a 4-byte number does not land
        // in a sign bit. 0x34, 0x12 give 0x34 | 0x1200 = 0x1234.
        for (int i = 0; i < width; ++i) *value |= uint32_t{at[i]} << (8 * i);
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

std::string Hex(uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", b);
    return text;
}

}  // namespace

bool WritePacketFile(const std::string& path, const std::vector<PacketCase>& cases, std::string* error) {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    PutLittleEndian(out, static_cast<uint32_t>(cases.size()), 4);
    for (const PacketCase& c : cases) {
        PutLittleEndian(out, static_cast<uint32_t>(c.name.size()), 2);
        out.insert(out.end(), c.name.begin(), c.name.end());
        PutLittleEndian(out, static_cast<uint32_t>(c.packets.size()), 4);
        for (const Packet& p : c.packets) {
            PutLittleEndian(out, p.consumed, 4);
            PutLittleEndian(out, static_cast<uint32_t>(p.bytes.size()), 2);
            out.insert(out.end(), p.bytes.begin(), p.bytes.end());
        }
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // Flushing before the test brings out errors on buffered bytes. A failed open ends here too,
    // because writes to a failed stream do nothing.
    if (!file.flush()) {
        *error = path + ": cannot write";
        return false;
    }
    return true;
}

bool ReadPacketFile(const std::string& path, std::vector<PacketCase>* cases, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = path + ": cannot open";
        return false;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Reader in(bytes);
    const uint8_t* magic;
    uint32_t caseCount;
    // Take must come before the comparison, since it sets magic only on success.
    if (!in.Take(sizeof kMagic, &magic) || !std::equal(kMagic, kMagic + sizeof kMagic, magic) ||
        !in.Number(4, &caseCount)) {
        *error = path + ": not a packet file";
        return false;
    }
    // Cleared once the header has passed, so a file refused above leaves the caller's list
    // untouched. A later failure leaves the cases read so far, the last one possibly incomplete.
    cases->clear();
    // The count reserves nothing; a count larger than the data ends at the first read that falls
    // short.
    for (uint32_t i = 0; i < caseCount; ++i) {
        PacketCase& c = cases->emplace_back();
        uint32_t nameLength, packetCount;
        const uint8_t* name;
        if (!in.Number(2, &nameLength) || !in.Take(nameLength, &name) || !in.Number(4, &packetCount)) {
            *error = path + ": case " + std::to_string(i) + " is cut short";
            return false;
        }
        c.name.assign(reinterpret_cast<const char*>(name), nameLength);
        for (uint32_t k = 0; k < packetCount; ++k) {
            Packet& p = c.packets.emplace_back();
            uint32_t length;
            const uint8_t* data;
            if (!in.Number(4, &p.consumed) || !in.Number(2, &length) || !in.Take(length, &data)) {
                *error = path + ": packet " + std::to_string(k) + " of case " + c.name + " is cut short";
                return false;
            }
            p.bytes.assign(data, data + length);
        }
    }
    if (!in.AtEnd()) {
        *error = path + ": bytes after the last case";
        return false;
    }
    return true;
}

std::string FirstDifference(const PacketCase& mine, const PacketCase& theirs) {
    // The shared packets are compared before the counts, so an early difference in content is
    // reported ahead of a missing packet. With 17 packets here and 16 equal ones in the file, the
    // loop finds nothing and the count message follows.
    const size_t common = std::min(mine.packets.size(), theirs.packets.size());
    for (size_t k = 0; k < common; ++k) {
        const Packet& a = mine.packets[k];
        const Packet& b = theirs.packets[k];
        const std::string where = "packet " + std::to_string(k) + " of " + std::to_string(mine.packets.size());
        if (a.consumed != b.consumed)
            return where + ": consumes " + std::to_string(a.consumed) + " bytes here, " +
                   std::to_string(b.consumed) + " in the file";
        if (a.bytes.size() != b.bytes.size())
            return where + ": " + std::to_string(a.bytes.size()) + " bytes here, " +
                   std::to_string(b.bytes.size()) + " in the file";
        for (size_t i = 0; i < a.bytes.size(); ++i)
            if (a.bytes[i] != b.bytes[i])
                return where + ": byte " + std::to_string(i) + " is " + Hex(a.bytes[i]) + " here, " +
                       Hex(b.bytes[i]) + " in the file";
    }
    if (mine.packets.size() != theirs.packets.size())
        return std::to_string(mine.packets.size()) + " packets here, " + std::to_string(theirs.packets.size()) +
               " in the file";
    return {};
}

}  // namespace nuvreduc::crosscheck
