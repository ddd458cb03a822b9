/*
 * Reads streaming pack data: finds chunks by id, decodes the index entries and looks them up by
 * hash. The decoder admits only strictly ascending hashes, which the bisection in FindEntry relies
 * on.
 */
#include "game/render/device/assets/eStreamingPack.h"

#include <cstring>

namespace {

// Assembles the value low byte first, whatever the alignment: bytes 22 11 44 55 give 0x55441122.
uint32_t PackReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool eDecodeStreamingPackEntries(const uint8_t* bytes, size_t size, int count, uint32_t fileSize,
                                 eStreamingPackEntry* out)
{
    // Dividing the size avoids an overflowing product; 50 bytes hold two 24-byte entries, so a
    // count of 3 is refused.
    if (count < 0 || !bytes || size_t(count) > size / kStreamingPackEntryFileSize)
        return false;
    // All entries are checked before any is written, so a refusal leaves the output untouched.
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = bytes + size_t(i) * kStreamingPackEntryFileSize;
        const uint32_t hash = PackReadU32(e);
        const uint32_t offset = PackReadU32(e + 4);
        const uint32_t stored = PackReadU32(e + 8);
        if (i > 0 && hash <= PackReadU32(e - kStreamingPackEntryFileSize))
            return false;
        // Subtracting avoids wraparound: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 and
        // seem to fit.
        if (offset > fileSize || stored > fileSize - offset)
            return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = bytes + size_t(i) * kStreamingPackEntryFileSize;
        eStreamingPackEntry& entry = out[i];
        entry = eStreamingPackEntry{};
        entry.hash = PackReadU32(e);
        entry.fileOffset = PackReadU32(e + 4);
        entry.storedSize = PackReadU32(e + 8);
        entry.unpackedSize = PackReadU32(e + 12);
        entry.reserved = e[16];
        // Only the stored flags count: the run-time bits never come from a file.
        entry.flags = e[17] & (eStreamingPackEntry::kCompressed | eStreamingPackEntry::kCompressedInPlace);
    }
    return true;
}

eStreamingPackEntry* eStreamingPack::FindEntry(uint32_t hash) const
{
    // An empty index gives hi = -1, so the loop is skipped.
    int lo = 0, hi = entryCount - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const uint32_t h = entries[mid].hash;
        if (h == hash)
            return &entries[mid];
        if (h < hash)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

const uint8_t* eFindChunk(const uint8_t* bytes, size_t size, uint32_t id, uint32_t* payloadSize)
{
    size_t at = 0;
    while (bytes && size >= 8 && at <= size - 8) {
        const uint32_t chunkId = PackReadU32(bytes + at);
        const uint32_t chunkSize = PackReadU32(bytes + at + 4);
        if (chunkSize > size - at - 8)
            return nullptr;
        if (chunkId == id) {
            if (payloadSize)
                *payloadSize = chunkSize;
            return bytes + at + 8;
        }
        size_t step = size_t(8) + chunkSize;
        if (chunkId == kAlignmentChunkId) {
            if (chunkSize < 4)
                return nullptr;
            step = PackReadU32(bytes + at + 8);
            // The step counts from the chunk's own header, so 12 covers the header and the step
            // word, and the walk always advances. At offset 8, a step of 120 leads to 128.
            if (step < 12 || step > size - at)
                return nullptr;
        }
        at += step;
    }
    return nullptr;
}
