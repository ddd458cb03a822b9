/*
 * Decodes the zone pack into records, names zone types and answers which zone of a type lies under
 * a point. Loading fills one vector of records, then builds per type a list of pointers into it;
 * FindZone works from those lists and narrows them to a small candidate set around the last point
 * asked about. Loading and unloading a pack both empty the records and the type lists together, so
 * zone pointers handed out earlier must not be kept across either. Scenery-group state chunks
 * arrive through the same entry points and are passed to the installed hooks.
 */
#include "game/render/world/WorldZone.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/VisibleSectionBytes.h"
#include "game/world/public/IWorld.h"

#include <algorithm>

using namespace trackdata;

namespace {

// Indexed directly by zone type, so the order must match enum values 0 to 17.
const char* const kWorldZoneFixedNames[18] = {
    "RESET", "RESET_TO_POINT", "GUIDED_RESET", "TUNNEL", "OVERPASS", "OVERPASS_SMALL",
    "STREAMER_PREDICTION", "GARAGE", "HIDDEN", "TRAFFIC_PATTERN", "DYNAMIC", "NEIGHBOURHOOD",
    "JUMP_CAM", "NO_COP_SPAWN", "PURSUIT_START", "HIGHWAY", "CANYON_DROP", "VERTIGO_CAMERA",
};

// The numbered names are formatted once and kept, so callers can hold the returned pointers. The
// longest, "CITY_BOUNDARIES_03", takes 19 bytes with its terminator and fits in 24.
struct WorldZoneNameTable {
    char corner[30][16];
    char city[4][24];
    WorldZoneNameTable()
    {
        for (int i = 0; i < 30; ++i)
            std::snprintf(corner[i], sizeof corner[i], "CORNER_LINE_%02d", i);
        for (int i = 0; i < 4; ++i)
            std::snprintf(city[i], sizeof city[i], "CITY_BOUNDARIES_%02d", i);
    }
};

WorldDataRefreshHooks gWorldDataRefresh;

// Cheap test made before the polygon test; the edges count as inside.
bool WorldZoneBoxContains(const WorldZoneRecord& z, float x, float y)
{
    return x >= z.minX && x <= z.maxX && y >= z.minY && y <= z.maxY;
}

int LoadWorldZoneChunk(bChunk* chunk) { return WorldZoneManager::Get().LoadZones(chunk); }
int UnloadWorldZoneChunk(bChunk* chunk) { return WorldZoneManager::Get().UnloadZones(chunk); }

// Both chunk ids share one pair of functions, because LoadZoneBytes and UnloadZoneBytes branch on
// the id in the chunk's header.
bChunkLoader gWorldZonePackLoader(kChunkWorldZonePack, &LoadWorldZoneChunk, &UnloadWorldZoneChunk);
bChunkLoader gWorldZoneGroupStateLoader(kChunkSceneryGroupStates, &LoadWorldZoneChunk, &UnloadWorldZoneChunk);

} // namespace

const char* WorldZoneTypeName(int32_t type)
{
    static const WorldZoneNameTable names;
    if (type >= 0 && type < 18)
        return kWorldZoneFixedNames[type];
    // Type 25 gives index 7, "CORNER_LINE_07".
    if (type >= kZoneCornerLine00 && type < kZoneCornerLine00 + 30)
        return names.corner[type - kZoneCornerLine00];
    if (type == kZoneWorldReverb)
        return "WORLD_REVERB";
    if (type == kZonePaSpeakerReverb)
        return "PASPEAKER_REVERB";
    if (type >= kZoneCityBoundaries00 && type < kWorldZoneTypeCount)
        return names.city[type - kZoneCityBoundaries00];
    return nullptr;
}

void SetWorldDataRefreshHooks(const WorldDataRefreshHooks& hooks) { gWorldDataRefresh = hooks; }
const WorldDataRefreshHooks& GetWorldDataRefreshHooks() { return gWorldDataRefresh; }

WorldZoneManager& WorldZoneManager::Get()
{
    static WorldZoneManager manager;
    return manager;
}

// The points are a flat list of x, y floats, hence the stride of 2 and a count of half the list's
// length.
bool WorldZoneManager::ZoneContains(const WorldZoneRecord& zone, float x, float y)
{
    return VisibleSectionManager::PointInPolygon(zone.points.data(), zone.PointCount(), 2, x, y);
}

void WorldZoneManager::ResetZones()
{
    for (WorldZoneRecord& z : mZones)
        z.runtime = 0;
}

// To walk all zones under a point, pass null first and then each result as previous. The order is
// file order on both the cached and the full-scan path, since the candidates are gathered in that
// order.
WorldZoneRecord* WorldZoneManager::FindZone(const bVector3* point, int32_t type, const WorldZoneRecord* previous)
{
    if (type < 0 || type >= kWorldZoneTypeCount)
        return nullptr;
    TypeIndex& t = mIndex[type];
    if (t.zones.empty())
        return nullptr;
    // indexInType is used below to resume the scan, so a previous zone must be found at its own
    // index in this type's list.
    if (previous != nullptr && (previous->type != type || previous->indexInType < 0 ||
                                size_t(previous->indexInType) >= t.zones.size() ||
                                t.zones[size_t(previous->indexInType)] != previous))
        return nullptr; // not a zone of this index
    if (point != nullptr) {
        const float x = point->x, y = point->y;
        // A fresh index has min 1 and max -1, which no point satisfies, so the first query builds
        // the box. A query at (100, 200) sets it to 36..164 by 136..264; a later one at (150, 190)
        // reuses it, while (170, 200) builds a new one.
        if (x < t.boxMinX || x > t.boxMaxX || y < t.boxMinY || y > t.boxMaxY) {
            t.boxMinX = x - kCandidateHalfSize, t.boxMaxX = x + kCandidateHalfSize;
            t.boxMinY = y - kCandidateHalfSize, t.boxMaxY = y + kCandidateHalfSize;
            ++t.rebuildCount;
            t.candidateCount = 0;
            for (WorldZoneRecord* z : t.zones) {
                // Zones that merely touch the box are kept. Any zone whose bounds hold a point of
                // the box must overlap the box, so the candidates are enough for every later query
                // inside it.
                if (z->maxX < t.boxMinX || z->minX > t.boxMaxX || z->maxY < t.boxMinY || z->minY > t.boxMaxY)
                    continue;
                if (t.candidateCount < kMaxCandidates) {
                    t.candidates[t.candidateCount] = z;
                    z->cacheSlot = uint8_t(t.candidateCount);
                }
                // Counts past the array's 8 slots on purpose: a count of 9 or more marks the list
                // as incomplete and sends queries to the full scan until the box moves.
                ++t.candidateCount;
            }
            mLargestCandidates = std::max(mLargestCandidates, t.candidateCount);
        }
        if (t.candidateCount <= kMaxCandidates) {
            ++t.useCount;
            int start = 0;
            if (previous != nullptr) {
                // The previous zone is a candidate when the caller iterates near this point.
                const int slot = previous->cacheSlot;
                // Resumes one past the previous zone. The slot is compared with the stored pointer
                // because cacheSlot keeps its old value when a rebuild leaves that zone out.
                start = (slot < t.candidateCount && t.candidates[slot] == previous) ? slot + 1 : t.candidateCount;
            }
            for (int i = start; i < t.candidateCount; ++i) {
                WorldZoneRecord* z = t.candidates[i];
                if (WorldZoneBoxContains(*z, x, y) && ZoneContains(*z, x, y))
                    return z;
            }
            return nullptr;
        }
    }
    // Reached with a null point, which skips the cache, or when the box overlaps more than 8 zones
    // of the type.
    ++t.fullScanCount;
    for (size_t i = previous != nullptr ? size_t(previous->indexInType) + 1 : 0; i < t.zones.size(); ++i) {
        WorldZoneRecord* z = t.zones[i];
        if (point == nullptr)
            return z;
        if (WorldZoneBoxContains(*z, point->x, point->y) && ZoneContains(*z, point->x, point->y))
            return z;
    }
    return nullptr;
}

void WorldZoneManager::Clear()
{
    // The type lists point into mZones, so they have to be emptied with it; resetting them also
    // empties the candidate boxes.
    mZones.clear();
    for (TypeIndex& t : mIndex)
        t = TypeIndex{};
    mLargestCandidates = 0;
}

bool WorldZoneManager::LoadZoneBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8)
        return false;
    const uint32_t id = U32(chunk);
    // The size in the header is limited to the bytes really passed in, so the walk below stays
    // inside the buffer.
    const size_t body = std::min<size_t>(U32(chunk + 4), size - 8);
    if (id == kChunkSceneryGroupStates) {
        if (sGroupHooks.load != nullptr)
            return sGroupHooks.load(chunk, 8 + body);
        return true;
    }
    if (id != kChunkWorldZonePack)
        return false;
    Clear();
    const uint8_t* data = chunk + 8;
    bool ok = true;
    for (size_t at = 0; at < body;) {
        const uint32_t step = bChunkStep(data, body, at);
        if (step == 0) {
            Message("WorldZoneManager: a sub-chunk of the zone pack leaves it\n");
            ok = false;
            break;
        }
        // Sub-chunks with other ids are stepped over; several zone sub-chunks add up in order.
        if (U32(data + at) == kChunkWorldZones) {
            const uint8_t* p = data + at + 8;
            const size_t n = step - 8;
            std::vector<WorldZoneRecord> zones;
            for (size_t off = 0; off < n;) {
                const uint8_t* r = p + off;
                if (n - off < WorldZoneRecord::kHeaderBytes) {
                    Message("WorldZoneManager: zone %zu is cut short\n", zones.size());
                    ok = false;
                    break;
                }
                const int32_t type = I32(r);
                const int16_t count = I16(r + 64);
                const int16_t recordSize = I16(r + 66);
                // A zone of 4 points needs 68 + 8 * 4 = 100 bytes. The stored size may be larger,
                // and the walk advances by it, skipping the surplus. Requiring it to be positive
                // keeps the loop moving, and limiting it to n - off keeps off from passing n.
                const size_t needed = WorldZoneRecord::kHeaderBytes + 8 * size_t(count < 0 ? 0 : count);
                if (type < 0 || type >= kWorldZoneTypeCount || recordSize <= 0 || count < 0 ||
                    size_t(recordSize) < needed || size_t(recordSize) > n - off) {
                    Message("WorldZoneManager: zone %zu has type %d, %d points and size %d; the zones are refused\n",
                            zones.size(), type, count, recordSize);
                    ok = false;
                    break;
                }
                WorldZoneRecord z;
                z.type = type;
                z.pointX = F32(r + 4), z.pointY = F32(r + 8);
                z.nameKey = U32(r + 12);
                z.extra = U32(r + 16);
                z.height = F32(r + 20);
                z.minX = F32(r + 32), z.minY = F32(r + 36), z.maxX = F32(r + 40), z.maxY = F32(r + 44);
                for (int i = 0; i < 4; ++i)
                    z.sections[i] = U32(r + 48 + 4 * i);
                z.points.resize(size_t(count) * 2);
                for (int i = 0; i < 2 * count; ++i)
                    z.points[size_t(i)] = F32(r + 68 + 4 * i);
                zones.push_back(std::move(z));
                off += size_t(recordSize);
            }
            // Zones are gathered in a local list first, so a sub-chunk with a bad record adds none
            // of its zones; the clear below then drops those of earlier sub-chunks too.
            if (!ok)
                break;
            for (WorldZoneRecord& z : zones)
                mZones.push_back(std::move(z));
        }
        at += step;
    }
    if (!ok)
        Clear();
    // The pointers are taken only after the last push_back, because growing mZones would move the
    // records and leave earlier pointers dangling.
    for (WorldZoneRecord& z : mZones) {
        TypeIndex& t = mIndex[z.type];
        z.indexInType = int(t.zones.size());
        t.zones.push_back(&z);
    }
    if (gWorldDataRefresh.refreshZones != nullptr)
        gWorldDataRefresh.refreshZones();
    return true;
}

bool WorldZoneManager::UnloadZoneBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8)
        return false;
    const uint32_t id = U32(chunk);
    if (id == kChunkSceneryGroupStates) {
        if (sGroupHooks.unload != nullptr)
            return sGroupHooks.unload(chunk, size);
        return true;
    }
    if (id != kChunkWorldZonePack)
        return false;
    Clear();
    // The groups' clear runs before the gameplay refresh, which therefore sees both already
    // emptied.
    if (sGroupHooks.clear != nullptr)
        sGroupHooks.clear();
    if (gWorldDataRefresh.refreshZones != nullptr)
        gWorldDataRefresh.refreshZones();
    return true;
}

int WorldZoneManager::LoadZones(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    // LoadZoneBytes expects the size with the 8-byte header, so it is added to the chunk's own
    // size.
    return LoadZoneBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize())) ? 1 : 0;
}

int WorldZoneManager::UnloadZones(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    return UnloadZoneBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize())) ? 1 : 0;
}

float GetPropGroundHeight(const bVector3& point, bool* found)
{
    // Point (1, 2, 3) is looked up at world (-2, 3, 1). The prop's z is the world's height axis,
    // which is why point.z is the fallback when no ground is found.
    const bVector3 world{-point.y, point.z, point.x};
    float height = 0.0f;
    const bool hit = Seam<IWorld>::Get().FindGround(world, &height, nullptr);
    if (found != nullptr)
        *found = hit;
    return hit ? height : point.z;
}
