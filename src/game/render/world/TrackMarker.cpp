/*
 * Keeps the points decoded from marker chunks in one vector and answers searches on it. The chunk
 * loader hands a chunk to LoadTrackMarkers, which appends its records tagged with the chunk's
 * address; UnloadTrackMarkers later removes the records that carry that tag. The searches compare
 * name hashes and use whichever region is current at the time of the call. Loading and unloading
 * can move the vector's elements, so a marker pointer must not be kept across either.
 */
#include "game/render/world/TrackMarker.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/TrackRegion.h"
#include "game/render/world/VisibleSectionBytes.h"
#include "game/render/world/WorldZone.h"

#include <algorithm>

using namespace trackdata;

namespace {

std::vector<TrackMarker>& TrackMarkerStore()
{
    static std::vector<TrackMarker> markers;
    return markers;
}

bool TrackMarkerInRegion(const TrackMarker& m, int32_t region) { return m.regionId == 0 || m.regionId == region; }

bChunkLoader gTrackMarkerLoader(kChunkTrackMarkers, &LoadTrackMarkers, &UnloadTrackMarkers);

} // namespace

const std::vector<TrackMarker>& TrackMarkerList() { return TrackMarkerStore(); }

int CountTrackMarkers(int32_t regionId, uint32_t nameHash)
{
    int n = 0;
    // A non-zero regionId must match exactly: with 5, a marker stored for region 0 is not counted,
    // though a search in region 5 can return it.
    for (const TrackMarker& m : TrackMarkerStore())
        if (m.nameHash == nameHash && (regionId == 0 || m.regionId == regionId))
            ++n;
    return n;
}

int CountTrackMarkersNamed(const char* name)
{
    return name != nullptr ? CountTrackMarkers(CurrentTrackRegionId(), bStringHash(name)) : 0;
}

const TrackMarker* FindTrackMarkerByHash(uint32_t nameHash, int n)
{
    if (n < 0)
        return nullptr;
    const int32_t region = CurrentTrackRegionId();
    // n drops only on a marker that passes both tests, since && stops early; with n = 1 the first
    // match lowers it to 0 and the second is returned.
    for (const TrackMarker& m : TrackMarkerStore())
        if (m.nameHash == nameHash && TrackMarkerInRegion(m, region) && n-- == 0)
            return &m;
    return nullptr;
}

const TrackMarker* FindTrackMarker(const char* name, int n)
{
    return name != nullptr ? FindTrackMarkerByHash(bStringHash(name), n) : nullptr;
}

uint32_t ForEachTrackMarker(TrackMarkerFunction function, void* user)
{
    uint32_t result = 0;
    if (function == nullptr)
        return 0;
    for (const TrackMarker& m : TrackMarkerStore()) {
        result = function(&m, user);
        // Only the low byte decides, so a result of 0x100 ends the walk and is still returned
        // whole.
        if ((result & 0xff) == 0)
            break;
    }
    return result;
}

bool LoadTrackMarkerBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8 || U32(chunk) != kChunkTrackMarkers)
        return false;
    const size_t end = std::min<size_t>(8 + size_t(U32(chunk + 4)), size);
    const size_t start = AlignedOffset(chunk, 8, 16);
    std::vector<TrackMarker>& list = TrackMarkerStore();
    // A part record at the end is left out: from 16 with end 120, records are read at 16 and 64,
    // and 112 fails because 160 is past the end.
    for (size_t at = start; at + TrackMarker::kBytes <= end; at += TrackMarker::kBytes) {
        const uint8_t* r = chunk + at;
        TrackMarker m;
        m.nameHash = U32(r + 8);
        m.extra = U32(r + 12);
        m.position = {F32(r + 16), F32(r + 20), F32(r + 24)};
        m.regionId = I32(r + 32);
        m.chunk = chunk;
        list.push_back(m);
    }
    if (GetWorldDataRefreshHooks().refreshMarkers != nullptr)
        GetWorldDataRefreshHooks().refreshMarkers();
    return true;
}

bool UnloadTrackMarkerBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8 || U32(chunk) != kChunkTrackMarkers)
        return false;
    std::vector<TrackMarker>& list = TrackMarkerStore();
    // remove_if keeps the order of the markers that stay, so the n-th match still counts in load
    // order.
    list.erase(std::remove_if(list.begin(), list.end(), [chunk](const TrackMarker& m) { return m.chunk == chunk; }),
               list.end());
    if (GetWorldDataRefreshHooks().refreshMarkers != nullptr)
        GetWorldDataRefreshHooks().refreshMarkers();
    return true;
}

int LoadTrackMarkers(bChunk* chunk)
{
    return chunk != nullptr &&
                   LoadTrackMarkerBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize()))
               ? 1
               : 0;
}

int UnloadTrackMarkers(bChunk* chunk)
{
    return chunk != nullptr &&
                   UnloadTrackMarkerBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize()))
               ? 1
               : 0;
}
