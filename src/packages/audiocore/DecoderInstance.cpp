/*
 * Builds a decoder instance for a codec descriptor, holds queued packets in a ring and turns them
 * into float samples on request. Create lays out the instance, packet table and optional block
 * descriptor in one allocation. QueuePacket fills the slot at writeIndex, Pull decodes from the
 * slot at readIndex, and Advance frees that slot once its samples are used up. A nonzero
 * sampleCount marks a slot as occupied, and consumed is the read position within the current
 * packet.
 */
#include "packages/audiocore/DecoderInstance.h"

#include "packages/audiocore/Registry.h"

#include <algorithm>
#include <cstring>

namespace zt::audio::core {

namespace {
void NoPacketQueued(DecoderInstance*, int) {}
void DestroyGeneric(DecoderInstance* instance) { DecoderInstance::Destroy(instance); }
// Installed before the codec's Initialise runs and not overwritten after it, so a table set there
// stays. QueuePacket calls packetQueued without a null check, hence the do-nothing function.
const DecoderMethods kGenericMethods{&NoPacketQueued, &DestroyGeneric};

// Works for any nonzero step, not just powers of two: 300 to a step of 16 gives 315 / 16 * 16 =
// 304.
size_t RoundUp(size_t value, size_t to) { return (value + to - 1) / to * to; }
} // namespace

DecoderInstance* DecoderInstance::Create(const DecoderDescriptor* descriptor, int channels, int tableSize,
                                         System* system)
{
    if (!system)
        system = System::GetSingleton();
    // Table size and ring indexes are stored in a uint8_t, which sets the limit of 255.
    if (!descriptor || !system || channels < 1 || channels > kMaxChannels || tableSize < 1 || tableSize > 255)
        return nullptr;
    uint32_t alignment = 8;
    const size_t size = descriptor->GetInstanceSize(channels, &alignment);
    // The block is used as a DecoderInstance, so a codec's size must cover at least that header.
    if (size < sizeof(DecoderInstance))
        return nullptr;
    const size_t tableAt = RoundUp(size, 8);
    size_t total = tableAt + sizeof(PacketEntry) * size_t(tableSize);
    size_t blockAt = 0;
    const uint32_t blockLength = descriptor->blockLength;
    if (blockLength) {
        blockAt = RoundUp(total, 16);
        total = blockAt + sizeof(BufferDesc);
        // An offset that is a multiple of 16 is only an aligned address if the block itself starts
        // on one.
        alignment = std::max<uint32_t>(alignment, 16);
    }
    auto* block = static_cast<uint8_t*>(system->Alloc(total, nullptr, alignment));
    if (!block)
        return nullptr;
    std::memset(block, 0, total);
    auto* d = reinterpret_cast<DecoderInstance*>(block);
    d->methods = &kGenericMethods;
    // Set before Initialise so that Destroy can call it when Initialise fails; the codec's release
    // must therefore cope with a partly initialised instance.
    d->release = descriptor->Release;
    d->blockStorage = nullptr;
    d->channels = uint8_t(channels);
    d->system = system;
    d->totalBytes = uint32_t(total);
    d->packetTableOffset = uint32_t(tableAt);
    d->tableSize = uint8_t(tableSize);
    for (int i = 0; i < tableSize; ++i)
        d->Packets()[i] = PacketEntry{};
    if (!descriptor->Initialise(d)) {
        Destroy(d);
        return nullptr;
    }
    d->self = d;
    d->decode = descriptor->Decode;
    d->id = descriptor->id;
    // Assigned after Initialise, so anything the codec wrote to these positions is replaced.
    d->consumed = 0;
    d->leftover = 0;
    d->writeIndex = d->readIndex = d->packetIndex = 0;
    d->hasBlockBuffer = blockLength ? 1 : 0;
    if (blockLength) {
        d->blockHeaderOffset = uint32_t(blockAt);
        d->blockStorage = static_cast<float*>(
            system->Alloc(sizeof(float) * size_t(channels) * blockLength, "Decoder block storage", 128));
        if (!d->blockStorage) {
            Destroy(d);
            return nullptr;
        }
        std::memset(d->blockStorage, 0, sizeof(float) * size_t(channels) * blockLength);
        *d->BlockBuffer() = BufferDesc{system, d->blockStorage, 0, uint16_t(blockLength), uint8_t(channels)};
    }
    return d;
}

// The codec's release goes first, while the instance and its block storage still exist. The system
// pointer is read beforehand because the instance holding it is freed last.
void DecoderInstance::Destroy(DecoderInstance* instance)
{
    if (!instance)
        return;
    System* system = instance->system;
    if (instance->release)
        instance->release(instance);
    system->Free(instance->blockStorage);
    system->Free(instance);
}

int DecoderInstance::QueuePacket(const uint8_t* data, uint32_t sampleCount, uint8_t continuation, int32_t startOffset,
                                 const uint8_t* decoderState, uint8_t decoderStateKind, uint32_t byteLength,
                                 uint32_t decoderStateBytes)
{
    PacketEntry& e = Packets()[writeIndex];
    // An occupied slot at writeIndex means the ring is full; the packet is refused rather than
    // overwriting unread data.
    if (e.sampleCount != 0 || sampleCount == 0)
        return 0;
    if (startOffset < 0)
        startOffset = 0;
    // Keeps startOffset within the packet, so the unsigned subtraction in Available cannot wrap.
    if (uint32_t(startOffset) > sampleCount)
        startOffset = int32_t(sampleCount);
    // The entry keeps the pointers it is given, not copies, so the packet bytes must outlive their
    // time in the queue.
    e = PacketEntry{data,       decoderState, decoderState ? decoderStateBytes : 0u, startOffset, sampleCount,
                    byteLength, continuation, decoderStateKind};
    const int slot = writeIndex;
    methods->packetQueued(this, slot);
    // Equal indexes here mean the ring was empty, so this packet is the next one read and its
    // start offset becomes the read position.
    if (writeIndex == readIndex)
        consumed = uint32_t(startOffset);
    writeIndex = uint8_t((writeIndex + 1) % tableSize);
    return slot;
}

uint32_t DecoderInstance::Available(int slot) const
{
    if (slot < 0 || slot >= tableSize)
        return 0;
    const PacketEntry& e = Packets()[slot];
    if (e.sampleCount == 0)
        return 0;
    // consumed already includes the start offset: 1024 samples with an offset of 100 and nothing
    // pulled leaves 924.
    if (slot == readIndex)
        return e.sampleCount - std::min(consumed, e.sampleCount);
    return e.sampleCount - uint32_t(e.startOffset);
}

void DecoderInstance::Advance()
{
    PacketEntry& e = Packets()[readIndex];
    e.data = nullptr;
    e.sampleCount = 0;
    readIndex = uint8_t((readIndex + 1) % tableSize);
    const PacketEntry& next = Packets()[readIndex];
    // With no next packet the position is 0, and QueuePacket sets it when one arrives.
    consumed = next.sampleCount ? uint32_t(next.startOffset) : 0;
}

int DecoderInstance::Pull(BufferDesc* out, int n)
{
    if (n <= 0)
        return 0;
    n = std::min<int>(n, out->stride);
    // A capacity of 0 in the output means the instance's own channel count is used.
    const int channelCount = std::min<int>(channels, out->capacity ? out->capacity : channels);
    int delivered = 0;
    if (!hasBlockBuffer) {
        while (delivered < n && Packets()[readIndex].sampleCount != 0) {
            const PacketEntry& e = Packets()[readIndex];
            if (consumed >= e.sampleCount) {
                Advance();
                continue;
            }
            const int k = int(std::min<uint32_t>(uint32_t(n - delivered), e.sampleCount - consumed));
            // Each call writes at the start of the buffer it is given: hand it the part still free.
            BufferDesc view = *out;
            view.samples = out->samples + delivered;
            const int r = decode(this, &view, k);
            // A failed decode yields k samples of silence and still counts as consumed, so a bad
            // packet cannot stall the loop.
            if (r < 0) {
                for (int c = 0; c < channelCount; ++c)
                    std::memset(view.Channel(c), 0, sizeof(float) * size_t(k));
            }
            consumed += uint32_t(k);
            delivered += k;
            if (consumed >= e.sampleCount)
                Advance();
        }
        return delivered;
    }

    BufferDesc* block = BlockBuffer();
    const int length = block->stride;
    auto copyOut = [&](int from, int count) {
        for (int c = 0; c < channelCount; ++c)
            std::memcpy(out->Channel(c) + delivered, block->Channel(c) + from, sizeof(float) * size_t(count));
    };
    // Samples left from the last block belong to the current packet, since leftover is cleared
    // whenever a packet ends. They go out before anything new is decoded.
    if (leftover > 0 && Packets()[readIndex].sampleCount != 0) {
        const int k = std::min<int>(leftover, n);
        // cleared holds the number of usable samples in the block, so this is the first
        // undelivered one: 256 usable with 156 left starts at 100.
        copyOut(block->cleared - leftover, k);
        leftover = uint16_t(leftover - k);
        consumed += uint32_t(k);
        delivered += k;
        if (consumed >= Packets()[readIndex].sampleCount) {
            leftover = 0;
            Advance();
        }
    }
    while (delivered < n && Packets()[readIndex].sampleCount != 0) {
        const PacketEntry& e = Packets()[readIndex];
        if (consumed >= e.sampleCount) {
            Advance();
            continue;
        }
        int r = decode(this, block, n - delivered);
        if (r < 0) {
            // An error counts as one block of silence.
            for (int c = 0; c < channels; ++c)
                std::memset(block->Channel(c), 0, sizeof(float) * size_t(length));
            r = length;
        }
        if (r == 0)
            break; // a decoder that makes no progress ends this pull instead of spinning
        // Bounds the count by the block's row length, which the copies below rely on.
        r = std::min(r, length);
        // Trims the last block to the packet's end: with 300 samples and 256 consumed, a block of
        // 256 keeps 44.
        const int keep = int(std::min<uint32_t>(uint32_t(r), e.sampleCount - consumed));
        block->cleared = uint16_t(keep);
        leftover = uint16_t(keep);
        const int k = std::min(keep, n - delivered);
        copyOut(0, k);
        leftover = uint16_t(leftover - k);
        // Counts delivered samples, not decoded ones; the rest of the block is added when a later
        // pull hands it out.
        consumed += uint32_t(k);
        delivered += k;
        if (consumed >= e.sampleCount) {
            leftover = 0;
            Advance();
        }
    }
    return delivered;
}

} // namespace zt::audio::core
