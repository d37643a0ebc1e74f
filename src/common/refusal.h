// refusal.h - how the decoders turn down a malformed packet
//
// Expand of either version answers a packet that it refuses with a null
// result.  Where the fault shows before anything is written, nothing of the
// window changes; where it shows inside the coded steps of version 2, the
// step loop sets its `ok` to false and breaks out, and Expand then refuses
// with writePos unmoved.  Every point at which Expand refuses is spelt
// REFUSE_PACKET_IF, so one search finds them all.
#pragma once

#define REFUSE_PACKET_IF(fault) \
    do {                        \
        if (fault) [[unlikely]] \
            return nullptr;     \
    } while (0)
