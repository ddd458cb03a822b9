#pragma once
// Maps and zones: a map is a gameplay record that divides a plane into named zones bounded by
// polylines. The audio side, the render side and others ask which zone of a named map contains a
// point. A query tries the last zone hit first, rejects zones by their bounding box, and counts
// each curve's crossings at most once, so neighbouring zones that share a boundary curve do not
// repeat the work; up to 64 curves need no allocation.
//
// Indexes read from the data (a zone's curve entries, a curve's points, the zone-curve list) are
// bounded by their arrays: an entry outside its array is skipped.
#include "game/gameplay/public/GameplayRecord.h"

#include <cstdint>
#include <vector>

class GMap;

// Element of "MapCurve": a polyline over points first .. first + count - 1.
struct GMapCurve {
    uint16_t firstPoint;
    uint16_t pointCount;
};
static_assert(sizeof(GMapCurve) == 4);

struct GMapPoint {
    float x;
    float y;
};
static_assert(sizeof(GMapPoint) == 8);

// Element of "MapRegionInfo" (28 bytes).
struct GMapRegionInfo {
    uint32_t reserved0;
    uint16_t firstZoneCurve;
    uint16_t zoneCurveCount;
    uint32_t reserved1;
    float minX;
    float minY;
    float maxX;
    float maxY;
};
static_assert(sizeof(GMapRegionInfo) == 28);

namespace GMapKeys {
uint32_t MapCurve();      // "MapCurve"
uint32_t MapRegion();     // "MapRegion"
uint32_t MapRegionInfo(); // "MapRegionInfo"
uint32_t Name();          // "Name"
constexpr uint32_t kPoints = 0x6015AF2Eu;
constexpr uint32_t kZoneCurves = 0x0E7A1A42u;
} // namespace GMapKeys

class GMapZone {
public:
    GMapZone(uint32_t regionKey, GMap* map, const GMapRegionInfo* info);
    const Attrib::Gen::gameplay& GetRecord() const { return mRecord; }
    GMap* GetMap() const { return mMap; }
    const GMapRegionInfo* GetInfo() const { return mInfo; }
    // Bounding box, then the parity of the crossings of the zone's curves. `crossings` holds one
    // count per map curve, -1 until computed in this query.
    bool Contains(float x, float y, int32_t* crossings, uint32_t curveCount) const
    {
        return InBox(x, y) && ContainsByCrossings(x, y, crossings, curveCount);
    }
    // The box test alone: false only for a point strictly outside.
    bool InBox(float x, float y) const { return !(x < mMinX || x > mMaxX || y < mMinY || y > mMaxY); }
    // The parity of the crossings of the zone's curves.
    bool ContainsByCrossings(float x, float y, int32_t* crossings, uint32_t curveCount) const;

private:
    Attrib::Gen::gameplay mRecord;
    GMap* mMap;
    const GMapRegionInfo* mInfo;
    // The box and the curve entries, read once from the info element.
    float mMinX, mMinY, mMaxX, mMaxY;
    uint32_t mFirstEntry, mEntryCount;
};

class GMapManager;

class GMap {
public:
    static constexpr uint32_t kStackCurves = 64;

    explicit GMap(uint32_t collectionKey);
    virtual ~GMap();
    GMap(const GMap&) = delete;
    GMap& operator=(const GMap&) = delete;

    // The first map in list order whose "Name" is set and equal to the text (case-sensitive).
    static GMap* FindByName(const GMapManager* manager, const char* name);
    // The zone containing the point, or null (the last hit zone then stays as it was).
    GMapZone* FindZoneAt(float x, float y);

    const Attrib::Gen::gameplay& GetRecord() const { return mRecord; }
    const char* GetName() const;
    const std::vector<GMapZone*>& GetZones() const { return mZones; }
    GMapZone* GetLastHitZone() const { return mLastHit; }

    // The record's arrays (empty when absent).
    uint32_t GetCurveCount() const;
    // The crossings of curve q at (x, y): the segments with min y <= y < max y whose crossing x'
    // satisfies x >= x'. A curve or point index outside its array is skipped.
    int32_t CountCrossings(uint32_t curve, float x, float y) const;
    // Element j of the zone-curve list; false when outside it.
    bool GetZoneCurve(uint32_t j, uint32_t* curve) const
    {
        if (j >= mZoneCurves.size())
            return false;
        *curve = mZoneCurves[j];
        return true;
    }

private:
    // The elements of an array attribute of the record, copied out at construction (empty when
    // the attribute is absent or its elements are narrower than T).
    template <typename T>
    static std::vector<T> ReadArray(const Attrib::Gen::gameplay& record, uint32_t key);

    Attrib::Gen::gameplay mRecord;
    std::vector<GMapCurve> mCurves;
    std::vector<GMapPoint> mPoints;
    std::vector<uint16_t> mZoneCurves;
    std::vector<GMapZone*> mZones;
    // The zones' boxes beside the list, so that the rejection walks one array.
    struct Box {
        float minX, minY, maxX, maxY;
    };
    std::vector<Box> mBoxes;
    GMapZone* mLastHit = nullptr;
};

// The maps of the gameplay data, in build order.
class GMapManager {
public:
    static constexpr const char* kAllocationTag = "GMapManager";
    static constexpr const char* kMapTemplate = "map";

    GMapManager() = default;
    ~GMapManager();
    GMapManager(const GMapManager&) = delete;
    GMapManager& operator=(const GMapManager&) = delete;

    // The maps of every gameplay collection that derives from "map" and then from each of the
    // "map" record's Children (a key collected twice gives two maps).
    void Build();
    const std::vector<GMap*>& GetMaps() const { return mMaps; }
    GMap* FindByName(const char* name) const { return GMap::FindByName(this, name); }

    // The zone of the map named `mapName` under (x, y) in the current maps; null outside every
    // zone, without the map or before the maps are built. The map is found again on every call:
    // the maps are rebuilt with the gameplay manager, so a remembered pointer could outlive them.
    static GMapZone* FindZoneInMap(const char* mapName, float x, float y)
    {
        GMap* map = sInstance != nullptr && mapName != nullptr ? sInstance->FindByName(mapName) : nullptr;
        return map != nullptr ? map->FindZoneAt(x, y) : nullptr;
    }

    // The singleton (null until created at gameplay start-up).
    static GMapManager* Get() { return sInstance; }
    static GMapManager* Create();
    static void Destroy();

private:
    std::vector<GMap*> mMaps;
    static inline GMapManager* sInstance = nullptr;
};
