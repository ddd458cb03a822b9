/*
 * Holds the region records of the loaded region chunks and remembers which one is current. Chunks
 * append their records on load and take them away again on unload, matched by the chunk's address.
 * Both steps can move the vector's elements, so the current region is carried across by its id and
 * looked up again afterwards. Region pointers handed out here are valid only until the next load
 * or unload.
 */
#include "game/render/world/TrackRegion.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/world/VisibleSectionBytes.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

using namespace trackdata;

namespace {

std::vector<TrackRegion>& TrackRegionStore()
{
    static std::vector<TrackRegion> regions;
    return regions;
}

// Held as an index so that a reload of the table never leaves a dangling current region.
int gCurrentTrackRegion = -1;

bChunkLoader gTrackRegionLoader(kChunkTrackRegions, &LoadTrackRegions, &UnloadTrackRegions);

} // namespace

const std::vector<TrackRegion>& TrackRegionList() { return TrackRegionStore(); }

const TrackRegion* FindRegion(int32_t id)
{
    // With duplicate ids the earliest loaded record wins.
    for (const TrackRegion& r : TrackRegionStore())
        if (r.id == id)
            return &r;
    return nullptr;
}

const TrackRegion* FindRegionNamed(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const TrackRegion& r : TrackRegionStore())
        if (strcasecmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

const TrackRegion* CurrentTrackRegion()
{
    const auto& list = TrackRegionStore();
    // An index outside the table counts as no current region, so the result is null or an element
    // of the table.
    return gCurrentTrackRegion >= 0 && size_t(gCurrentTrackRegion) < list.size() ? &list[size_t(gCurrentTrackRegion)]
                                                                                  : nullptr;
}

void SetCurrentTrackRegion(const TrackRegion* region)
{
    const auto& list = TrackRegionStore();
    gCurrentTrackRegion = -1;
    // The match is by address, so the argument must point into the table; null or a pointer to a
    // copy leaves no current region.
    for (size_t i = 0; i < list.size(); ++i)
        if (&list[i] == region)
            gCurrentTrackRegion = int(i);
}

int32_t CurrentTrackRegionId()
{
    const TrackRegion* r = CurrentTrackRegion();
    return r != nullptr ? r->id : 0;
}

bool TrackRegionStreamFile(const TrackRegion& region, char* out, size_t capacity)
{
    if (out == nullptr || capacity == 0)
        return false;
    const int n = std::snprintf(out, capacity, "TRACKS\\STREAM%s.BUN", region.name);
    // snprintf returns the length the whole name needs, without the terminator. The name "AB"
    // gives 19 characters, so a capacity of 20 fits and 19 is reported as cut.
    return n >= 0 && size_t(n) < capacity;
}

bool LoadTrackRegionBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8 || U32(chunk) != kChunkTrackRegions)
        return false;
    const size_t body = std::min<size_t>(U32(chunk + 4), size - 8);
    const uint8_t* data = chunk + 8;
    std::vector<TrackRegion>& list = TrackRegionStore();
    const TrackRegion* current = CurrentTrackRegion();
    // The id is copied out now because push_back may reallocate the vector and leave the pointer
    // dangling.
    const int16_t currentId = current != nullptr ? current->id : 0;
    const bool hadCurrent = current != nullptr;
    for (size_t at = 0; at + TrackRegion::kBytes <= body; at += TrackRegion::kBytes) {
        TrackRegion r;
        const uint8_t* name = data + at + TrackRegion::kNameOffset;
        size_t len = 0;
        // A name may fill all 146 bytes without a zero; the array has one byte more, so the
        // terminator below fits.
        while (len < TrackRegion::kNameLength && name[len] != 0)
            ++len;
        std::memcpy(r.name, name, len);
        r.name[len] = 0;
        r.id = I16(data + at + TrackRegion::kIdOffset);
        r.chunk = chunk;
        list.push_back(r);
    }
    if (hadCurrent)
        SetCurrentTrackRegion(FindRegion(currentId));
    return true;
}

bool UnloadTrackRegionBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8 || U32(chunk) != kChunkTrackRegions)
        return false;
    std::vector<TrackRegion>& list = TrackRegionStore();
    const TrackRegion* current = CurrentTrackRegion();
    // This has to be read before the erase, after which the pointer no longer refers to the same
    // record.
    const bool currentGoes = current != nullptr && current->chunk == chunk;
    const int16_t currentId = current != nullptr ? current->id : 0;
    list.erase(std::remove_if(list.begin(), list.end(), [chunk](const TrackRegion& r) { return r.chunk == chunk; }),
               list.end());
    // Erasing shifts the indexes: with two records of this chunk ahead of it, a current index of 3
    // becomes 1. The index is therefore dropped and found again by id, or stays at none when the
    // current record went.
    gCurrentTrackRegion = -1;
    if (current != nullptr && !currentGoes)
        SetCurrentTrackRegion(FindRegion(currentId));
    return true;
}

int LoadTrackRegions(bChunk* chunk)
{
    return chunk != nullptr &&
                   LoadTrackRegionBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize()))
               ? 1
               : 0;
}

int UnloadTrackRegions(bChunk* chunk)
{
    return chunk != nullptr &&
                   UnloadTrackRegionBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize()))
               ? 1
               : 0;
}
