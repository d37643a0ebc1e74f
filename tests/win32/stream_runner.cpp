// stream_runner.cpp - one stream through a loaded module
#include "stream_runner.h"

#include <algorithm>

#include "stream_support.h"

namespace nuvreduc::crosscheck {

namespace {

using testdata::PendingRoom;
using testdata::ZeroBlock;

// Drives one input through a module's encoder and decoder in lockstep and records every packet
// with the ring bytes it consumed. Each round tops up the encoder's ring, compresses one packet,
// expands it at once and appends the decoder's pending bytes, which come as up to two spans, to
// the output. The rounds end when the input is used up and the encoder has nothing pending, or
// when a rule is broken.
void TakeAllPending(const ReducerProcs& procs, RingWindow& window, std::vector<uint8_t>& out) {
    uint8_t* start[2] = {};
    uint32_t length[2] = {};
    const uint32_t spans = procs.TakePending(&window, start, length);
    for (uint32_t i = 0; i < spans && i < 2; ++i) out.insert(out.end(), start[i], start[i] + length[i]);
}

}  // namespace

StreamResult RunStream(const ReducerProcs& procs, const StreamParams& p, const std::vector<uint8_t>& input) {
    StreamResult result;
    const bool v1 = p.version == REDUCER_V1;
    // The same argument carries the table size for version 1 and the window size for version 2.
    const uint32_t encoderA = v1 ? p.tableLog : p.windowLog;
    const uint32_t encoderBytes = procs.QueryEncoderSize(p.version, encoderA, p.windowLog);
    const uint32_t decoderBytes = procs.QueryDecoderSize(p.version, p.decoderWindowLog);
    if (encoderBytes == 0 || decoderBytes == 0) {
        result.error = "the module refuses the parameters";
        return result;
    }
    ZeroBlock encoderBlock(encoderBytes);
    ZeroBlock decoderBlock(decoderBytes);
    RingWindow encoder{};
    RingWindow decoder{};
    procs.InitEncoder(p.version, &encoder, encoderA, p.windowLog, encoderBlock.data(), p.maxPacket);
    procs.InitDecoder(p.version, &decoder, p.decoderWindowLog, decoderBlock.data(), 0);

    size_t fed = 0;
    int idleCalls = 0;
    std::vector<uint8_t> buffer(p.capacity);
    do {
        // The room is asked for once per round and counted down. writePos runs on freely, and the
        // mask folds it into the ring.
        for (uint32_t room = PendingRoom(encoder, p.version); room > 0 && fed < input.size(); --room)
            encoder.base[encoder.writePos++ & encoder.mask] = input[fed++];

        // Clearing the whole buffer keeps bytes of the previous packet from showing up in this
        // one.
        std::fill(buffer.begin(), buffer.end(), uint8_t{0});
        PacketBuffer packet{{0, 0, 0}, buffer.data(), p.capacity, 0};
        const uint32_t readBefore = encoder.readPos;
        procs.Compress(p.version, &encoder, &packet);
        // Tested before the copy below, which would otherwise read past the buffer.
        if (packet.length > p.capacity) {
            result.error = "Compress reported " + std::to_string(packet.length) + " bytes in a buffer of " +
                           std::to_string(p.capacity);
            return result;
        }
        Packet& out = result.packets.emplace_back();
        out.consumed = encoder.readPos - readBefore;
        out.bytes.assign(buffer.begin(), buffer.begin() + packet.length);

        procs.Expand(p.version, buffer.data(), packet.length, &decoder);
        TakeAllPending(procs, decoder, result.output);

        // Any progress resets the count, so two idle calls in a row are tolerated and the third
        // ends the run.
        idleCalls = out.consumed == 0 ? idleCalls + 1 : 0;
        if (idleCalls > 2) {
            result.error = "Compress consumed nothing three times with input pending";
            return result;
        }
    } while (fed < input.size() || encoder.writePos != encoder.readPos);
    return result;
}

}  // namespace nuvreduc::crosscheck
