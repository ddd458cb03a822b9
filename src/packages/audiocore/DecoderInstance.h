#pragma once
// The decoder driver: one instance per playing request turns a stateless decoder descriptor into
// a working decoder. The player queues packets (pieces of coded data with their sample counts)
// into the instance's ring of packet entries ahead of time and pulls float samples out of it.
// Decoders with a block length decode whole blocks into the instance's block buffer and the
// driver hands them out across as many pulls as needed.
//
// One allocation holds the generic header below, the decoder's private state (the descriptor's
// instance size counts both), the packet table and, for block decoders, the block-buffer header.
#include "packages/audiocore/Voice.h"

#include <cstdint>

namespace zt::audio::core {

struct DecoderDescriptor;
struct DecoderInstance;

struct PacketEntry {
    const uint8_t* data;
    const uint8_t* decoderState; // from a seek table, else null
    uint32_t decoderStateBytes;  // the record's size: nothing past it is read
    int32_t startOffset;         // sample frames the decoder drops before delivering
    uint32_t sampleCount;        // 0: a free entry
    uint32_t byteLength;
    uint8_t continuation;        // 0: a fresh start (the decoder resets its state)
    uint8_t decoderStateKind;
};

struct DecoderMethods {
    void (*packetQueued)(DecoderInstance* instance, int slot);
    void (*destroy)(DecoderInstance* instance);
};

struct DecoderInstance {
    const DecoderMethods* methods;
    System* system;
    DecoderInstance* self;
    void (*release)(void* instance);
    float* blockStorage;
    int (*decode)(void* instance, BufferDesc* out, int wanted);
    uint32_t id;
    uint32_t consumed;      // of the packet at the read index
    uint32_t totalBytes;
    uint32_t packetTableOffset;
    uint32_t blockHeaderOffset;
    uint16_t leftover;      // decoded samples still unread in the block buffer
    uint8_t channels;
    uint8_t writeIndex;
    uint8_t packetIndex;    // the decoder's own cursor over the packet table
    uint8_t readIndex;
    uint8_t tableSize;
    uint8_t hasBlockBuffer;

    // Null when the instance, its block storage or the decoder's initialise fails (nothing kept).
    // A null system takes the singleton.
    static DecoderInstance* Create(const DecoderDescriptor* descriptor, int channels, int tableSize, System* system);
    static void Destroy(DecoderInstance* instance);

    // The slot used, or 0 with nothing queued when the entry at the write index is not free.
    // A start offset outside 0..sample count is clamped into it. A decoder-state record is read
    // only within its `decoderStateBytes` (0: nothing of it is read).
    int QueuePacket(const uint8_t* data, uint32_t sampleCount, uint8_t continuation, int32_t startOffset,
                    const uint8_t* decoderState, uint8_t decoderStateKind, uint32_t byteLength,
                    uint32_t decoderStateBytes = 0);
    uint32_t Available(int slot) const;
    // Sample frames delivered to every channel of `out` (at most n; n at most the buffer stride).
    int Pull(BufferDesc* out, int n);

    PacketEntry* Packets() { return reinterpret_cast<PacketEntry*>(reinterpret_cast<uint8_t*>(this) + packetTableOffset); }
    const PacketEntry* Packets() const
    {
        return reinterpret_cast<const PacketEntry*>(reinterpret_cast<const uint8_t*>(this) + packetTableOffset);
    }
    BufferDesc* BlockBuffer()
    {
        return blockHeaderOffset ? reinterpret_cast<BufferDesc*>(reinterpret_cast<uint8_t*>(this) + blockHeaderOffset)
                                 : nullptr;
    }

private:
    void Advance();
};

} // namespace zt::audio::core
