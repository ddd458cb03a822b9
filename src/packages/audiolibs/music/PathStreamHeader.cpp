#include "packages/audiolibs/music/PathStreamHeader.h"

#include <cstring>

namespace raru {

bool FindStreamSegment(const uint8_t* header, uint32_t size, uint32_t position, PathStreamSegment* out)
{
    if (!header)
        return false;
    for (uint64_t at = kStreamEntriesOffset; at + kStreamEntrySize <= size; at += kStreamEntrySize) {
        uint32_t index = 0, key = 0;
        std::memcpy(&index, header + at + 8, 4);
        std::memcpy(&key, header + at + 12, 4);
        if (key != 0 ? key < position : index < position)
            continue;
        const uint64_t sampleHeader = 16ull * index;
        if (sampleHeader >= size)
            return false;
        out->blockIndex = index;
        out->positionKey = key;
        out->sampleHeaderOffset = static_cast<uint32_t>(sampleHeader);
        out->streamOffset = static_cast<uint32_t>(key * 128u);
        return true;
    }
    return false;
}

} // namespace raru
