#pragma once
// World zones: typed polygons of the region (reset areas, tunnels, traffic patterns, corner
// lines, reverb areas, the streamer's prediction zones, ...) loaded from the zone pack
// (0x80034147, sub-chunk 0x3414a) and queried by type near a point through a per-type cache of
// at most 8 candidates in a 128 x 128 box. One static object; main thread only.
#include "game/core/math/bVector.h"
#include "game/render/public/IRenderWorld.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

constexpr uint32_t kChunkWorldZonePack = 0x80034147u;
constexpr uint32_t kChunkWorldZones = 0x3414au;
constexpr uint32_t kChunkSceneryGroupStates = 0x3414du;

constexpr int kWorldZoneTypeCount = 54;
enum WorldZoneType : int32_t {
    kZoneReset = 0,
    kZoneResetToPoint = 1,
    kZoneGuidedReset = 2,
    kZoneTunnel = 3,
    kZoneOverpass = 4,
    kZoneOverpassSmall = 5,
    kZoneStreamerPrediction = 6,
    kZoneGarage = 7,
    kZoneHidden = 8,
    kZoneTrafficPattern = 9,
    kZoneDynamic = 10,
    kZoneNeighbourhood = 11,
    kZoneJumpCam = 12,
    kZoneNoCopSpawn = 13,
    kZonePursuitStart = 14,
    kZoneHighway = 15,
    kZoneCanyonDrop = 16,
    kZoneVertigoCamera = 17,
    kZoneCornerLine00 = 18,   // .. 47 "CORNER_LINE_29"
    kZoneWorldReverb = 48,
    kZonePaSpeakerReverb = 49,
    kZoneCityBoundaries00 = 50, // .. 53 "CITY_BOUNDARIES_03"
};
// "RESET", "CORNER_LINE_07", ...; null outside 0..53.
const char* WorldZoneTypeName(int32_t type);

// One zone, decoded from its record. The seam's view (type, name key, height) is its base.
struct WorldZoneRecord : IRenderWorld::WorldZone {
    static constexpr size_t kHeaderBytes = 68;
    float pointX = 0.0f, pointY = 0.0f; // reference point (an icon position with the height)
    uint32_t extra = 0;                 // the record's word at 16, not read here
    uint8_t cacheSlot = 0;              // run time: slot in its type's candidate cache
    int16_t runtime = 0;                // run time: cleared by ResetZones
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    uint32_t sections[4] = {};          // "STREAMER_PREDICTION": section numbers, ended by 0
    std::vector<float> points;          // x, y pairs
    int indexInType = 0;
    int PointCount() const { return int(points.size() / 2); }
};

// The scenery-group state list (0x3414d) belongs to the scenery groups: they install what loading
// and unloading it does (the chunk, its size), and the clear run when the zone pack unloads.
struct WorldZoneGroupStateHooks {
    bool (*load)(const uint8_t* chunk, size_t size) = nullptr;
    bool (*unload)(const uint8_t* chunk, size_t size) = nullptr;
    void (*clear)() = nullptr;
};

class WorldZoneManager {
public:
    static constexpr int kMaxCandidates = 8;
    static constexpr float kCandidateHalfSize = 64.0f;

    struct TypeIndex {
        std::vector<WorldZoneRecord*> zones; // the type's zones in file order
        float boxMinX = 1.0f, boxMinY = 1.0f, boxMaxX = -1.0f, boxMaxY = -1.0f; // empty until built
        int candidateCount = 0;
        int useCount = 0;
        int rebuildCount = 0;
        int fullScanCount = 0;
        WorldZoneRecord* candidates[kMaxCandidates] = {};
    };

    static WorldZoneManager& Get();

    // The next zone of `type` after `previous` (from the first when null) containing the ground
    // point; with a null point the next zone of the type.
    WorldZoneRecord* FindZone(const bVector3* point, int32_t type, const WorldZoneRecord* previous);
    static bool ZoneContains(const WorldZoneRecord& zone, float x, float y);
    void ResetZones();

    // Chunk loaders for 0x80034147 and 0x3414d (the latter handed to the scenery groups' hook).
    int LoadZones(bChunk* chunk);
    int UnloadZones(bChunk* chunk);
    bool LoadZoneBytes(const uint8_t* chunk, size_t size);
    bool UnloadZoneBytes(const uint8_t* chunk, size_t size);

    int ZoneCount() const { return int(mZones.size()); }
    const std::vector<WorldZoneRecord>& Zones() const { return mZones; }
    const TypeIndex& Index(int type) const { return mIndex[type]; }
    int LargestCandidateCount() const { return mLargestCandidates; }

    using GroupStateHooks = WorldZoneGroupStateHooks;
    static void SetGroupStateHooks(const GroupStateHooks& hooks) { sGroupHooks = hooks; }

private:
    void Clear();

    std::vector<WorldZoneRecord> mZones;
    TypeIndex mIndex[kWorldZoneTypeCount];
    int mLargestCandidates = 0;
    static inline GroupStateHooks sGroupHooks{};
};

// The gameplay manager's refreshes (GManager::RefreshZones after the zone pack loads or unloads,
// GManager::RefreshMarkers after the track markers do); gameplay installs them, unset nothing runs.
struct WorldDataRefreshHooks {
    void (*refreshZones)() = nullptr;
    void (*refreshMarkers)() = nullptr;
};
void SetWorldDataRefreshHooks(const WorldDataRefreshHooks& hooks);
const WorldDataRefreshHooks& GetWorldDataRefreshHooks();

// Ground height for animated props at the point (a, b, c): the world point (-b, c, a) looked up
// on the world's ground; the height of the face found, else c.
float GetPropGroundHeight(const bVector3& point, bool* found);
