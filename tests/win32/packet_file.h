// packet_file.h - the packets of the fixed cases, as one file that the
// Windows run writes and the Linux run compares against
//
// Layout, all numbers little-endian:
//   "NUVRPKT1", u32 case count, then for each case
//   u16 name length, the name, u32 packet count, then for each packet
//   u32 ring bytes consumed, u16 packet length, the packet's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream_runner.h"

namespace nuvreduc::crosscheck {

struct PacketCase {
    std::string name;
    std::vector<Packet> packets;
};

bool WritePacketFile(const std::string& path, const std::vector<PacketCase>& cases, std::string* error);
bool ReadPacketFile(const std::string& path, std::vector<PacketCase>* cases, std::string* error);

// Empty when both cases hold the same packets; otherwise where they part,
// in words ("packet 3 of 17: byte 9 is 0x4c here, 0x4d in the file").
std::string FirstDifference(const PacketCase& mine, const PacketCase& theirs);

}  // namespace nuvreduc::crosscheck
