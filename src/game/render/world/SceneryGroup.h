#pragma once
// Scenery groups: named sets of scenery instances switched on or off as a whole through their
// group toggles, with a state byte per group index (bit 0 enabled, bit 1 alternative variant,
// bit 2 group flag), their physics objects, their barrier segments, and for groups that own a
// section of their own (25010..25999) a restart of the streamer's choice. Records come from chunk
// 0x34109 (decoded natively; a record size of 0 or less, a group index outside the 4096-entry
// state array or a record leaving the chunk is refused at load). Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

constexpr uint32_t kSceneryGroupChunk = 0x34109u;
constexpr uint32_t kSceneryBarrierChunk = 0x3414du;
constexpr int kSceneryGroupStateCount = 4096;
constexpr int kSceneryBarrierBytes = 24;

struct SceneryGroup {
    uint32_t key = 0;
    int16_t groupIndex = 0;
    uint8_t groupFlag = 0;
    int16_t ownSection = 0; // 25010..25999, or 0 for none
    std::vector<uint16_t> toggles;
    const uint8_t* source = nullptr;

    bool OwnsSection() const { return ownSection >= 25010 && ownSection <= 25999; }
};

struct SceneryBarrierSegment {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint8_t enabled = 0;
    uint8_t flag = 0;
    uint32_t key = 0;
};

// What enabling and disabling groups asks of other subsystems; unset hooks do nothing except the
// streamer restart, which by default restarts the current track streamer's choice.
struct SceneryGroupHooks {
    void (*refreshWorldProps)() = nullptr;                                  // Props::Refresh
    void (*resetWorldState)() = nullptr;                                    // ResetWorldState
    void (*addPhysics)(const int16_t* groupIndices, int count) = nullptr;   // one sorted batch
    void (*removePhysics)(int16_t groupIndex) = nullptr;
    void (*restartStreamerChoice)() = nullptr;
};
void SetSceneryGroupHooks(const SceneryGroupHooks& hooks);
const SceneryGroupHooks& GetSceneryGroupHooks();

int LoadSceneryGroups(bChunk* chunk);
int UnloadSceneryGroups(bChunk* chunk);
// The same over a chunk's bytes (header included); false for a malformed chunk.
bool LoadSceneryGroupBytes(const uint8_t* chunk, std::size_t size);
bool UnloadSceneryGroupBytes(const uint8_t* chunk, std::size_t size);

// The group list, ascending by key.
const std::vector<SceneryGroup*>& SceneryGroups();
SceneryGroup* FindSceneryGroup(uint32_t key);
uint8_t SceneryGroupState(int groupIndex);

// The accepted prefix the name begins with (case-insensitive), or null.
const char* IsSceneryGroupName(const char* name);
void EnableSceneryGroup(uint32_t key, bool alternative);
void DisableSceneryGroup(uint32_t key);
void DisableAllSceneryGroups(bool force);
void EnableSceneryGroupByName(const char* name, bool alternative);
struct SceneryGroupSetEntry {
    uint32_t key;
    bool alternative;
};
// Enables every group of the set (ascending by key) at once.
void ApplySceneryGroupSet(const std::vector<SceneryGroupSetEntry>& set);
void EnableDoorGroup();
void ResetSceneryGroups();
void ResetSceneryGroupsAndDoor();
// The own section numbers of the enabled groups in list order, at most `limit`.
int ListEnabledGroupSections(int16_t* out, int limit);

// The barrier segments (chunk 0x3414d, whose loader is the world zones'): load, unload, clear.
bool LoadBarrierSegments(const uint8_t* chunk, std::size_t size);
bool UnloadBarrierSegments(const uint8_t* chunk, std::size_t size);
void ClearBarrierSegments();
const std::vector<SceneryBarrierSegment>& BarrierSegments();

struct SceneryPoint2 {
    float x, y;
};
// Whether the 2D segments a-b and c-d intersect (parallel segments never do).
bool SegmentsCross(const SceneryPoint2& a, const SceneryPoint2& b, const SceneryPoint2& c, const SceneryPoint2& d);

// True once the render world's scenery part is registered (linking this pulls it in).
bool SceneryWorldPartRegistered();
