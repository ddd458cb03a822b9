#pragma once
// Track markers: named points of the region (start grids, icon positions, ...), chunk 0x34146,
// kept in one list in file order and found by the string hash of their name and the region.
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

constexpr uint32_t kChunkTrackMarkers = 0x34146u;

struct TrackMarker {
    static constexpr size_t kBytes = 48;
    uint32_t nameHash = 0;
    uint32_t extra = 0; // the record's word at 12, not read here
    bVector3 position{0.0f, 0.0f, 0.0f};
    int32_t regionId = 0; // 0: valid in every region
    const void* chunk = nullptr;
};

// Number of markers with the hash: of every region when regionId is 0, else of that region.
int CountTrackMarkers(int32_t regionId, uint32_t nameHash);
// The same for a name, in the current region (every region without one).
int CountTrackMarkersNamed(const char* name);
// The n-th (from 0) marker with the name whose region is 0 or the current region's.
const TrackMarker* FindTrackMarker(const char* name, int n);
const TrackMarker* FindTrackMarkerByHash(uint32_t nameHash, int n);
// Calls function(marker, user) in order until its result's low byte is 0; the last result.
using TrackMarkerFunction = uint32_t (*)(const TrackMarker* marker, void* user);
uint32_t ForEachTrackMarker(TrackMarkerFunction function, void* user);

int LoadTrackMarkers(bChunk* chunk);
int UnloadTrackMarkers(bChunk* chunk);
bool LoadTrackMarkerBytes(const uint8_t* chunk, size_t size);
bool UnloadTrackMarkerBytes(const uint8_t* chunk, size_t size);
const std::vector<TrackMarker>& TrackMarkerList();
