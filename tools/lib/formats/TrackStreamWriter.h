#pragma once
// Writer of a region's track stream: the stream file "TRACKS\STREAM<region>.BUN" (each section's
// chunk stream at a 128-byte aligned offset, read groups laid out contiguously) and the section
// table chunks the region bundle carries (0x34110 section records of 92 bytes, 0x34113 read
// groups). Also the section trigger pack (0x80036000) and the typed placements (0x34250) that a
// section's chunk stream may hold. Run-time slots of every record are written as zero.
#include "tools/lib/formats/ChunkWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct TrackStreamSectionSpec {
    int16_t number = 0;
    float centreX = 0.0f, centreY = 0.0f;
    int32_t loadOrder = 0;
    int32_t speedClass = 0;
    // The section's chunk stream (a ChunkWriter's bytes: its collision pack, scenery, triggers...);
    // empty gives a section of `paddingSize` zero bytes (at least 128).
    std::vector<uint8_t> chunks;
    uint32_t paddingSize = 0;
    // Stored as one compressed block (RAWW) instead of plainly.
    bool storeCompressed = false;
};

struct TrackReadGroupSpec {
    std::string label; // at most 11 characters are kept
    std::vector<int16_t> members; // section numbers; laid out in this order in the file
};

struct TrackStreamImage {
    std::vector<uint8_t> streamFile;
    // The section table chunks (0x34110 then 0x34113 when there are groups), for the region bundle.
    std::vector<uint8_t> tableChunks;
    // Where each section landed (in spec order).
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> sizes;
};

// Sections must have distinct numbers; group members must be sections of the list (members of
// one group are laid out next to each other, the group at a 128-byte offset).
TrackStreamImage WriteTrackStream(const std::vector<TrackStreamSectionSpec>& sections,
                                  const std::vector<TrackReadGroupSpec>& groups = {});
// Appends the table chunks of an image to a region bundle being written.
void AppendTrackStreamTable(ChunkWriter& out, const TrackStreamImage& image);

// ---- section triggers ----
struct SectionTriggerSpec {
    uint32_t typeMask = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float radius = 0.0f;
};
struct TriggerTreeNodeSpec {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    bool leaf = true;
    std::vector<int16_t> indices; // triggers (leaf) or child nodes (at most 10)
};
// The trigger pack of a section. An empty tree gives one leaf over every trigger whose box spans
// their spheres. `version` other than 2 writes a pack the game ignores.
void WriteSectionTriggerPack(ChunkWriter& out, int32_t sectionNumber, const std::vector<SectionTriggerSpec>& triggers,
                             const std::vector<TriggerTreeNodeSpec>& tree = {}, int32_t version = 2);

// ---- typed placements (0x34250) ----
struct TypedPlacementSpec {
    int32_t type = 0;
    float value104 = 1.0f; // type 0 with 0 here counts as type 5
};
void WriteTypedPlacements(ChunkWriter& out, const std::vector<TypedPlacementSpec>& records, int32_t version = 2);

} // namespace nrtools
