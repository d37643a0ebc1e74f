// kernels_bmi2.cpp - the coders of the BMI2 path
//
// Each entry names the coder this path runs: a *_bmi2.cpp kernel where one
// was measured faster than the portable code, the portable coder elsewhere.
#include "cpu_paths.h"
#include "module/reducer_routing.h"
#include "reducer1/reducer1.h"
#include "reducer2/reducer2.h"

namespace nuvreduc::dispatch {

namespace {

struct Bmi2Coders {
    static uint32_t V1Compress(RingWindow* window, PacketBuffer* packet) { return v1::Compress(window, packet); }
    static const uint8_t* V1Expand(const uint8_t* data, uint32_t dataLength, RingWindow* window) {
        return v1::Expand(data, dataLength, window);
    }
    static uint32_t V2Compress(RingWindow* window, PacketBuffer* packet) { return v2::Compress(window, packet); }
    static const uint8_t* V2Expand(const uint8_t* data, uint32_t dataLength, RingWindow* window) {
        return v2::Expand(data, dataLength, window);
    }
};

constexpr ReducerProcs kBmi2Procs = module::RoutedProcs<Bmi2Coders>();

}  // namespace

const ReducerProcs& Bmi2Procs() { return kBmi2Procs; }

}  // namespace nuvreduc::dispatch
