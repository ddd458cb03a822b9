#pragma once
// Track boxes: oriented boxes of the region (chunk "BCHUNK_TRACK_OBB", registered by name), an
// array of 96-byte records whose start and count are kept; nothing else in the system reads them.
#include <cstddef>
#include <cstdint>

class bChunk;

struct TrackBoxTable {
    static constexpr size_t kBytes = 96;
    const uint8_t* first = nullptr;
    int32_t count = 0;
};
const TrackBoxTable& TrackBoxes();
// The chunk id of "BCHUNK_TRACK_OBB".
uint32_t TrackBoxChunkId();

int LoadTrackBoxes(bChunk* chunk);
int UnloadTrackBoxes(bChunk* chunk);
bool LoadTrackBoxBytes(const uint8_t* chunk, size_t size);
bool UnloadTrackBoxBytes(const uint8_t* chunk, size_t size);
