#pragma once
// Section triggers: spheres with an event type placed in a streamed section, grouped by a spatial
// tree per section (trigger pack 0x80036000), and the typed placement records (0x34250). Both are
// decoded from their chunks into native records when the chunk loads; the chunk bytes are never
// written. A query raises a world event for every trigger around a point. Main thread only.
//
// Trigger pack sub-chunks (each payload begins at the first 16-byte boundary after the sub-chunk
// header): 0x36001 header (version 2, section number, has-triggers), 0x36002 tree, 0x36003 records.
// Tree payload: 16 bytes (word 0 a run-time slot, i32 node count at 4), then 48-byte nodes, node 0
// the root: f32 min x, y, z at 0; i16 count at 14 (negative: a leaf of -count triggers, positive:
// an inner node of count children); f32 max x, y, z at 16; i16 indices from 28 (at most 10):
// trigger indices in a leaf, node indices in an inner node.
#include "game/render/world/WorldEvent.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

constexpr uint32_t kChunkSectionTriggers = 0x80036000u;
constexpr uint32_t kChunkTriggerHeader = 0x36001u;
constexpr uint32_t kChunkTriggerTree = 0x36002u;
constexpr uint32_t kChunkTriggerRecords = 0x36003u;
constexpr uint32_t kChunkTypedPlacements = 0x34250u;
constexpr int32_t kSectionTriggerVersion = 2;
constexpr size_t kTriggerHeaderBytes = 32;
constexpr size_t kTriggerRecordBytes = 32;
constexpr size_t kTriggerTreeHeaderBytes = 16;
constexpr size_t kTriggerTreeNodeBytes = 48;
constexpr int kTriggerTreeMaxIndices = 10;
constexpr int kMaxTriggerEventsPerQuery = 40;
constexpr size_t kTypedPlacementBytes = 164;
constexpr int kTypedPlacementTypes = 9;

struct SectionTriggerRecord {
    uint32_t typeMask = 0;
    float position[3] = {0, 0, 0};
    float radius = 0.0f;
};

struct SectionTriggerTreeNode {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    bool leaf = false;
    std::vector<int16_t> indices;
};

struct SectionTriggers {
    int32_t sectionNumber = -1;
    bool hasTriggers = false;
    bool loaded = false;
    bool complete = false; // has triggers, a tree and records
    std::vector<SectionTriggerTreeNode> tree;
    std::vector<SectionTriggerRecord> records;
    const void* chunk = nullptr; // the pack it came from
};

// The trigger packs by section and the typed placements.
class SectionTriggerManager {
public:
    static SectionTriggerManager& Get();

    // Trigger pack: false for a malformed pack (refused with a message, nothing attached); a pack
    // whose header is not version 2 loads with success and no effect. `size` is the chunk's bytes
    // available including its 8-byte header.
    bool LoadSectionTriggers(const uint8_t* chunk, size_t size);
    bool UnloadSectionTriggers(const uint8_t* chunk, size_t size);
    const SectionTriggers* Find(int32_t sectionNumber) const;
    int CompleteCount() const;
    int IncompleteCount() const;

    // The leaf of the section's tree containing p: its index, or -1.
    int FindLeaf(const SectionTriggers& triggers, const float p[3]) const;
    // Raises an event for each trigger of the leaf around p whose sphere holds p (at most 40).
    // Returns the number raised and fills `out` (null-terminated, room for 41); 0 when none.
    int RaiseTriggersNear(const float p[3], int32_t sectionNumber, WorldEvent** out);

    // Typed placements (0x34250): records linked by type (0..8).
    bool LoadTypedPlacements(const uint8_t* chunk, size_t size);
    bool UnloadTypedPlacements(const uint8_t* chunk, size_t size);
    int TypedPlacementCount(int type) const;

    void Reset();
    int RefusedCount() const { return mRefused; }

private:
    struct Placement {
        const void* chunk = nullptr;
        int32_t type = 0;
        const uint8_t* record = nullptr;
    };
    std::vector<SectionTriggers*> mComplete, mIncomplete;
    std::vector<Placement> mPlacements[kTypedPlacementTypes];
    int mRefused = 0;
};

// The chunk-loader forms (registered for 0x80036000 and 0x34250).
int LoadSectionTriggers(bChunk* chunk);
int UnloadSectionTriggers(bChunk* chunk);
int LoadTypedPlacements(bChunk* chunk);
int UnloadTypedPlacements(bChunk* chunk);
