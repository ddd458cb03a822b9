#pragma once
// PacketPlayer: plays raw interleaved samples (16-bit little-endian or native float) that the
// client submits in packets, first in, first out. Packets wait in a pending list until the
// player has a decoder and a free in-flight entry (20 of them), then play back to back; a packet
// is done once it has been played through. Not registered by the core; available by its
// descriptor.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

struct PacketPlayer {
    enum Attribute { ATTRIBUTE_GETTIMEPLAYED = 0 };
    enum Event { EVENT_PLAY = 0, EVENT_STOP = 1, EVENT_SUBMIT = 2, EVENT_ISPACKETDONE = 3 };
    enum Format { FORMAT_16BIT_INT_LE = 0, FORMAT_FLOAT_INT_NATIVE = 1 };
    static constexpr int kInFlight = 20;
    static constexpr int kRampOutSamples = 16;

    // Owned by the client; the player's from EVENT_SUBMIT until it is done.
    struct Packet {
        uint32_t frames;
        uint32_t unused;
        const void* data;
        Packet* link; // written by the player while the packet waits
    };

#pragma pack(push, 4)
    struct PlayParams {
        float format = 1.0f;
        float sampleRate = 48000.0f;
        float channels = 1.0f;
    };
    struct SubmitParams {
        Packet* packet = nullptr;
    };
    struct IsPacketDoneParams {
        Packet* packet = nullptr;
        uint32_t done = 0; // out
    };
#pragma pack(pop)
    static PlugInDescriptor* GetDescriptor();
};

extern PlugInDescriptor gPacketPlayerDescriptor;

} // namespace zt::audio::core
