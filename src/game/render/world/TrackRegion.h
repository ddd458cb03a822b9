#pragma once
// The table of regions (chunk 0x34201, 408-byte records): each region's name (it forms the
// stream file name "TRACKS\\STREAM%s.BUN" and is matched by the preculler script) and id. The
// current region is set by the track-loading stages through FindRegion.
#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

constexpr uint32_t kChunkTrackRegions = 0x34201u;

struct TrackRegion {
    static constexpr size_t kBytes = 408;
    static constexpr size_t kNameOffset = 128;
    static constexpr size_t kNameLength = 146; // up to the id at 274
    static constexpr size_t kIdOffset = 274;
    char name[kNameLength + 1] = {};
    int16_t id = 0;
    const void* chunk = nullptr;
};

const TrackRegion* FindRegion(int32_t id);
const TrackRegion* FindRegionNamed(const char* name);
const std::vector<TrackRegion>& TrackRegionList();
// The current region (null for none) and its id (0 without one).
const TrackRegion* CurrentTrackRegion();
void SetCurrentTrackRegion(const TrackRegion* region);
int32_t CurrentTrackRegionId();
// The region's stream file name, "TRACKS\\STREAM<name>.BUN"; false when it does not fit.
bool TrackRegionStreamFile(const TrackRegion& region, char* out, size_t capacity);

int LoadTrackRegions(bChunk* chunk);
int UnloadTrackRegions(bChunk* chunk);
bool LoadTrackRegionBytes(const uint8_t* chunk, size_t size);
bool UnloadTrackRegionBytes(const uint8_t* chunk, size_t size);
