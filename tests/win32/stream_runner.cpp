// stream_runner.cpp - one stream through a loaded module, on the golden
// streams' loop (golden_stream.h), keeping every packet
#include "stream_runner.h"

#include "golden_stream.h"
#include "stream_support.h"

namespace nuvreduc::crosscheck {

// The loop itself runs in golden::RunStream, which calls back into Host for memory, for restored
// bytes and for each packet. Host gathers these into the result.
StreamResult RunStream(const ReducerProcs& procs, const StreamParams& p, const std::vector<uint8_t>& input) {
    struct Host {
        std::vector<testdata::ZeroBlock> blocks;
        StreamResult result;
        uint32_t readPos;

        uint8_t* Block(uint32_t bytes) { return blocks.emplace_back(bytes).data(); }
        void Restored(const uint8_t* bytes, uint32_t length) {
            result.output.insert(result.output.end(), bytes, bytes + length);
        }
        // consumed is the advance of the encoder's readPos since the previous packet: positions 0,
        // 1500 and 2700 give 1500 and 1200. The unsigned difference stays right if the position
        // wraps past 2^32.
        void Packet(uint32_t, uint16_t length, const RingWindow& enc, const uint8_t* packet) {
            // The type needs its qualifier because this method's name hides it.
            crosscheck::Packet& out = result.packets.emplace_back();
            out.consumed = enc.readPos - readPos;
            out.bytes.assign(packet, packet + length);
            // Must follow the subtraction, or every packet would show zero bytes consumed.
            readPos = enc.readPos;
        }
    } host{{}, {}, p.stream.start};
    host.blocks.reserve(3);  // each block stays where it is for the whole stream
    const golden::StreamRun run = golden::RunStream(procs, p.stream, input.data(), input.size(), host);
    // Turns a fault into words; kNone leaves the error empty. Packets and output gathered before a
    // fault stay in the result.
    switch (run.fault) {
        case golden::StreamRun::Fault::kNone: break;
        case golden::StreamRun::Fault::kRefused: host.result.error = "the module refuses the parameters"; break;
        case golden::StreamRun::Fault::kOverlong:
            host.result.error = "Compress reported " + std::to_string(run.overlongLength) + " bytes in a buffer of " +
                                std::to_string(run.overlongCapacity);
            break;
        case golden::StreamRun::Fault::kIdle:
            host.result.error = "Compress consumed nothing three times with input pending";
            break;
    }
    return host.result;
}

}  // namespace nuvreduc::crosscheck
