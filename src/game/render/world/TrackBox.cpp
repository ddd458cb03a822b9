/*
 * Keeps a view of the 96-byte track box records that lie inside a loaded chunk, without copying
 * them, so the table is valid only while the chunk's memory is. The registered loader passes a
 * chunk to the two byte-level functions, which check its id first. Unloading a chunk other than
 * the one last loaded leaves the table as it is.
 */
#include "game/render/world/TrackBox.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/world/VisibleSectionBytes.h"

#include <algorithm>

using namespace trackdata;

namespace {

TrackBoxTable gTrackBoxes;
const uint8_t* gTrackBoxChunk = nullptr;

bChunkLoader gTrackBoxLoader("BCHUNK_TRACK_OBB", &LoadTrackBoxes, &UnloadTrackBoxes);

} // namespace

const TrackBoxTable& TrackBoxes() { return gTrackBoxes; }
uint32_t TrackBoxChunkId() { return bChunkIdFromName("BCHUNK_TRACK_OBB", false); }

bool LoadTrackBoxBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8 || U32(chunk) != TrackBoxChunkId())
        return false;
    const size_t end = std::min<size_t>(8 + size_t(U32(chunk + 4)), size);
    const size_t start = AlignedOffset(chunk, 8, 16);
    gTrackBoxes.first = chunk + std::min(start, end);
    // A trailing partial record is dropped: with start at 16 and end at 208 the count is 192 / 96
    // = 2.
    gTrackBoxes.count = start < end ? int32_t((end - start) / TrackBoxTable::kBytes) : 0;
    gTrackBoxChunk = chunk;
    return true;
}

bool UnloadTrackBoxBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8 || U32(chunk) != TrackBoxChunkId())
        return false;
    if (gTrackBoxChunk == chunk) {
        gTrackBoxes = TrackBoxTable{};
        gTrackBoxChunk = nullptr;
    }
    return true;
}

int LoadTrackBoxes(bChunk* chunk)
{
    return chunk != nullptr && LoadTrackBoxBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize()))
               ? 1
               : 0;
}

int UnloadTrackBoxes(bChunk* chunk)
{
    return chunk != nullptr &&
                   UnloadTrackBoxBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize()))
               ? 1
               : 0;
}
