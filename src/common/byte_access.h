// byte_access.h - little-endian loads and stores for packets and state blocks
//
// Every multi-byte field of both packet formats is little-endian, and so is
// every word of both state blocks: the version 2 prediction slots are read
// as bytes by a match source that runs past the ring, and a block must mean
// the same on every host.  Packet fields and ring words have no alignment
// promise, so they go through fixed-size memcpy, which compiles to one move
// on a little-endian host and to a move and a byte swap elsewhere.
//
// Words that sit at their natural alignment inside a block (the version 1
// match table and its header) are accessed in place as LittleEndianWord
// values: a plain load or store on a little-endian host, swapped on the way
// in and out on any other.
#pragma once

#include <stdint.h>
#include <string.h>

#include <bit>
#include <type_traits>

namespace nuvreduc {

inline constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;
static_assert(kLittleEndianHost || std::endian::native == std::endian::big, "a mixed-endian host");

constexpr uint16_t HostToLittle16(uint16_t v) { return kLittleEndianHost ? v : __builtin_bswap16(v); }
constexpr uint32_t HostToLittle32(uint32_t v) { return kLittleEndianHost ? v : __builtin_bswap32(v); }
constexpr uint64_t HostToLittle64(uint64_t v) { return kLittleEndianHost ? v : __builtin_bswap64(v); }

inline uint16_t LoadLE16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return HostToLittle16(v);
}

inline uint32_t LoadLE32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return HostToLittle32(v);
}

inline uint64_t LoadLE64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return HostToLittle64(v);
}

inline void StoreLE16(uint8_t* p, uint32_t v) {
    const uint16_t w = HostToLittle16(static_cast<uint16_t>(v));
    memcpy(p, &w, sizeof w);
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
    const uint32_t w = HostToLittle32(v);
    memcpy(p, &w, sizeof w);
}

inline void StoreLE64(uint8_t* p, uint64_t v) {
    const uint64_t w = HostToLittle64(v);
    memcpy(p, &w, sizeof w);
}

// The widest word the machine holds in one register: 64 bits, or 32 on a
// 32-bit machine, where a 64-bit word is a register pair and counting its
// trailing zeros is a call into the compiler's runtime library.
using MachineWord = std::conditional_t<(sizeof(uintptr_t) >= 8), uint64_t, uint32_t>;

inline MachineWord LoadLEMachineWord(const uint8_t* p) {
    if constexpr (sizeof(MachineWord) == 8) {
        return LoadLE64(p);
    } else {
        return LoadLE32(p);
    }
}

// An aligned state-block word of type T (uint16_t or uint32_t), stored
// little-endian.  The size and alignment are T's, so a record of these has
// the layout of the same record of plain words.
template <typename T>
class LittleEndianWord {
public:
    T get() const { return Swap(stored_); }
    void set(T value) { stored_ = Swap(value); }

private:
    static constexpr T Swap(T v) {
        if constexpr (sizeof(T) == 2) {
            return HostToLittle16(v);
        } else {
            return HostToLittle32(v);
        }
    }
    T stored_;
};
using LE16 = LittleEndianWord<uint16_t>;
using LE32 = LittleEndianWord<uint32_t>;
static_assert(sizeof(LE16) == 2 && alignof(LE16) == alignof(uint16_t));
static_assert(sizeof(LE32) == 4 && alignof(LE32) == alignof(uint32_t));

}  // namespace nuvreduc
