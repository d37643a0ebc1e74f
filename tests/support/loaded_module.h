// loaded_module.h - what every test of the module needs: the module file,
// loaded once through the host layer, and zero-filled state blocks
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "module_host.h"
#include "nuvreduc.h"

namespace nuvreduc::test {

// The built NUVREDUC module file, loaded and opened once per test program.
host::LoadedModule& Module();
const ReducerProcs& Procs();
const char* ModulePath();

// A zero-filled state block at a fixed address, 16-byte aligned, with a
// guard of `slack` bytes behind it that tests can inspect.
class ZeroedBlock {
public:
    explicit ZeroedBlock(uint32_t bytes, uint32_t slack = 0)
        : bytes_(bytes), storage_(new uint8_t[bytes + slack + 16]()) {}
    uint8_t* data() { return storage_.get() + (16 - reinterpret_cast<uintptr_t>(storage_.get()) % 16) % 16; }
    uint32_t size() const { return bytes_; }
    void Zero() { std::memset(data(), 0, bytes_); }

private:
    uint32_t bytes_;
    std::unique_ptr<uint8_t[]> storage_;
};

// Names a parameterised test case after its `what` text, as GoogleTest
// accepts names: every character that is not a letter or digit becomes '_'.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    }
};

// Little-endian fields of packets and state blocks, byte by byte, so that
// the tests state the byte order themselves on any host.
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Collects everything pending in a decoder window, as a consumer would.
std::vector<uint8_t> TakeAll(RingWindow& window);

}  // namespace nuvreduc::test
