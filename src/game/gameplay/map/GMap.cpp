/*
 * Loads maps from the attribute database and answers which zone of a map contains a point.
 * GMapManager::Build makes one GMap per collected key; each GMap copies its arrays and creates its
 * zones. FindZoneAt passes one array of per-curve crossing counts from zone to zone; a zone fills
 * the counts it needs through its map and decides by the parity of their sum. Since the map
 * remembers its last hit, earlier queries can decide the answer where zones overlap. The manager
 * owns the maps and each map its zones, so their pointers end with Destroy.
 */
#include "game/gameplay/map/GMap.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/gameplay/public/GRuntimeInstance.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace GMapKeys {
uint32_t MapCurve() { return UCrc32::HashString("MapCurve"); }
uint32_t MapRegion() { return UCrc32::HashString("MapRegion"); }
uint32_t MapRegionInfo() { return UCrc32::HashString("MapRegionInfo"); }
uint32_t Name() { return UCrc32::HashString("Name"); }
} // namespace GMapKeys

namespace {

// Element `index` of an array attribute as T, or null when outside it.
template <typename T>
const T* MapElement(const Attrib::Gen::gameplay& record, uint32_t key, uint32_t index)
{
    if (record.GetCollection() == nullptr || index >= record.GetLength(key))
        return nullptr;
    return static_cast<const T*>(record.GetElementOfSize(key, index, sizeof(T)));
}

} // namespace

// ---------------------------------------------------------------- zones

GMapZone::GMapZone(uint32_t regionKey, GMap* map, const GMapRegionInfo* info)
    : mRecord(regionKey), mMap(map), mInfo(info), mMinX(0), mMinY(0), mMaxX(-1), mMaxY(-1), mFirstEntry(0), mEntryCount(0)
{
    // Without an info element the box stays inverted: a number is either below 0 or above -1, so
    // InBox rejects it, and there are no curve entries.
    if (info != nullptr) {
        GMapRegionInfo copy;
        std::memcpy(&copy, info, sizeof(copy));
        mMinX = copy.minX, mMinY = copy.minY, mMaxX = copy.maxX, mMaxY = copy.maxY;
        mFirstEntry = copy.firstZoneCurve, mEntryCount = copy.zoneCurveCount;
    }
}

// Even-odd rule along a ray towards smaller x. With side curves at x = 0 and x = 10, a point at x
// = 5 has one crossing and is inside; at x = 12 it has two and is outside.
bool GMapZone::ContainsByCrossings(float x, float y, int32_t* crossings, uint32_t curveCount) const
{
    int32_t sum = 0;
    const uint32_t end = mFirstEntry + mEntryCount;
    for (uint32_t j = mFirstEntry; j < end; ++j) {
        uint32_t q = 0;
        if (!mMap->GetZoneCurve(j, &q))
            break; // entries past the zone-curve list add nothing
        if (q >= curveCount)
            continue; // nor does a curve outside the curve list
        // Counts hold for one point only, so the caller must reset them to -1 when the point
        // changes. CountCrossings never returns a negative number, so -1 cannot be mistaken for a
        // result.
        if (crossings[q] < 0)
            crossings[q] = mMap->CountCrossings(q, x, y);
        sum += crossings[q];
    }
    return (sum & 1) != 0;
}

// ---------------------------------------------------------------- maps

GMap::GMap(uint32_t collectionKey) : mRecord(collectionKey)
{
    mCurves = ReadArray<GMapCurve>(mRecord, GMapKeys::MapCurve());
    mPoints = ReadArray<GMapPoint>(mRecord, GMapKeys::kPoints);
    mZoneCurves = ReadArray<uint16_t>(mRecord, GMapKeys::kZoneCurves);
    // The zone records: elements narrower than 28 bytes make no zones.
    const uint32_t infoKey = GMapKeys::MapRegionInfo();
    const uint32_t regionKey = GMapKeys::MapRegion();
    const std::vector<GMapRegionInfo> infos = ReadArray<GMapRegionInfo>(mRecord, infoKey);
    for (uint32_t i = 0; i < infos.size(); ++i) {
        // The zone keeps this pointer, so it must refer to the record's element: one into `infos`
        // would dangle after the constructor.
        const auto* info = MapElement<GMapRegionInfo>(mRecord, infoKey, i);
        if (info == nullptr)
            continue;
        // Zones and boxes are appended together because FindZoneAt uses one index for both; an
        // element that is skipped must be skipped in both.
        mZones.push_back(new GMapZone(mRecord.GetU32(regionKey, i), this, info));
        mBoxes.push_back(Box{infos[i].minX, infos[i].minY, infos[i].maxX, infos[i].maxY});
    }
}

GMap::~GMap()
{
    mLastHit = nullptr;
    for (GMapZone* zone : mZones)
        delete zone;
    mZones.clear();
}

const char* GMap::GetName() const
{
    return mRecord.GetCollection() != nullptr && mRecord.Contains(GMapKeys::Name()) ? mRecord.GetText(GMapKeys::Name())
                                                                                  : nullptr;
}

GMap* GMap::FindByName(const GMapManager* manager, const char* name)
{
    if (manager == nullptr || name == nullptr)
        return nullptr;
    for (GMap* map : manager->GetMaps()) {
        const char* own = map->GetName();
        if (own != nullptr && std::strcmp(own, name) == 0)
            return map;
    }
    return nullptr;
}

template <typename T>
std::vector<T> GMap::ReadArray(const Attrib::Gen::gameplay& record, uint32_t key)
{
    std::vector<T> out;
    if (record.GetCollection() == nullptr)
        return out;
    const Attrib::Attribute attribute = record.Get(key);
    const uint32_t count = attribute.GetLength();
    const auto* first = static_cast<const uint8_t*>(attribute.GetElementPointer(0));
    if (count == 0 || first == nullptr)
        return out;
    // A single element holds what its type holds; several are as far apart as their addresses.
    size_t stride = attribute.GetTypeDesc().GetSize();
    if (count > 1) {
        const auto* second = static_cast<const uint8_t*>(attribute.GetElementPointer(1));
        // A second address at or below the first would turn the unsigned difference into a huge
        // stride.
        if (second == nullptr || second <= first)
            return out;
        stride = size_t(second - first);
    }
    // Elements narrower than the record they hold are not this map's data: read as empty.
    if (stride < sizeof(T))
        return out;
    out.resize(count);
    // Copying element by element drops any bytes beyond T: with a stride of 32 and a 28-byte T,
    // element 2 is read from offset 64.
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&out[i], first + i * stride, sizeof(T));
    return out;
}

uint32_t GMap::GetCurveCount() const { return uint32_t(mCurves.size()); }

int32_t GMap::CountCrossings(uint32_t curve, float x, float y) const
{
    if (curve >= mCurves.size())
        return 0;
    const GMapCurve c = mCurves[curve];
    // This also guards the subtraction below: a count of 0 with first point 0 would wrap, and the
    // clamp would then take in the whole point array.
    if (c.pointCount < 2)
        return 0;
    const uint32_t pointTotal = uint32_t(mPoints.size());
    // Segments (P(k), P(k+1)) of the polyline; points past the array end it.
    const uint32_t first = c.firstPoint;
    // Index of the final point, so k + 1 stays in bounds. First point 10 and count 4 give 13,
    // hence segments 10 to 12; with only 12 points in the array it becomes 11, leaving segment 10.
    uint32_t last = first + c.pointCount - 1;
    if (last >= pointTotal)
        last = pointTotal > 0 ? pointTotal - 1 : 0;
    const GMapPoint* p = mPoints.data();
    int32_t count = 0;
    for (uint32_t k = first; k < last; ++k) {
        const GMapPoint a = p[k], b = p[k + 1];
        const float lo = a.y < b.y ? a.y : b.y;
        const float hi = a.y < b.y ? b.y : a.y;
        // The half-open range counts a vertex once where the line passes through it, and zero or
        // two times at a peak or valley, so parity holds. It also keeps the division below from
        // having a zero divisor.
        if (!(y >= lo && y < hi))
            continue; // also every horizontal segment
        // From (0, 0) to (10, 20) at y = 5 this gives 2.5, so a point at x = 3 counts the segment.
        const float crossX = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
        if (x >= crossX)
            ++count;
    }
    return count;
}

GMapZone* GMap::FindZoneAt(float x, float y)
{
    const uint32_t n = GetCurveCount();
    int32_t stackCounts[kStackCurves];
    std::unique_ptr<int32_t[]> heapCounts;
    int32_t* counts = stackCounts;
    if (n > kStackCurves) {
        heapCounts.reset(new int32_t[n]);
        counts = heapCounts.get();
    }
    std::fill(counts, counts + n, -1);

    // Counts filled by this test stay valid for the loop below, because the point is the same.
    if (mLastHit != nullptr && mLastHit->Contains(x, y, counts, n))
        return mLastHit;
    const size_t zones = mZones.size();
    const Box* boxes = mBoxes.data();
    for (size_t i = 0; i < zones; ++i) {
        const Box& b = boxes[i];
        if (x < b.minX || x > b.maxX || y < b.minY || y > b.maxY)
            continue;
        GMapZone* zone = mZones[i];
        // It has already failed for this point above.
        if (zone == mLastHit)
            continue;
        if (zone->ContainsByCrossings(x, y, counts, n)) {
            mLastHit = zone;
            return zone;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- the manager

GMapManager::~GMapManager()
{
    for (GMap* map : mMaps)
        delete map;
    mMaps.clear();
}

void GMapManager::Build()
{
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db ? db->GetClass(Attrib::Gen::gameplay::kClassKey) : nullptr;
    if (cls == nullptr)
        return;
    const auto collect = [cls](uint32_t templateKey, std::vector<uint32_t>* keys) {
        // Class table order; the walk ends after as many keys as the table holds.
        uint32_t left = cls->GetNumCollections();
        // A key of 0 ends the walk too.
        for (uint32_t k = cls->GetFirstCollection(); k && left; k = cls->GetNextCollection(k), --left) {
            const Attrib::Collection* c = cls->GetCollection(k);
            if (c != nullptr && GRuntimeInstance::DerivesFrom(c, templateKey))
                keys->push_back(k);
        }
    };
    std::vector<uint32_t> keys;
    const uint32_t mapKey = UCrc32::HashString(kMapTemplate);
    collect(mapKey, &keys);
    const Attrib::Gen::gameplay mapRecord(mapKey);
    const uint32_t children = mapRecord.GetCollection() != nullptr ? mapRecord.GetLength(GameplayKeys::kChildren) : 0;
    for (uint32_t i = 0; i < children; ++i) {
        const uint32_t child = mapRecord.GetU32(GameplayKeys::kChildren, i);
        if (child != 0)
            collect(child, &keys);
    }
    // Keys found through "map" itself come before those of its children, which decides the map
    // FindByName returns when names repeat.
    for (uint32_t key : keys)
        mMaps.push_back(new GMap(key));
}

GMapManager* GMapManager::Create()
{
    // Later calls return the existing maps unchanged; reading the data again takes a Destroy
    // first.
    if (sInstance == nullptr) {
        sInstance = new GMapManager();
        sInstance->Build();
    }
    return sInstance;
}

void GMapManager::Destroy()
{
    delete sInstance;
    sInstance = nullptr;
}
