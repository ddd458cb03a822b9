/*
 * Answers ground height queries from triangles grouped by track section, owns the rain of two
 * player views, clamps positions to the road, sways scenery and resets world state when a track
 * unloads. Height data enters and leaves through chunk callbacks, which fill one global set list;
 * a height query finds the section under a point, then a triangle in it, and keeps a copy of that
 * triangle for the next query. Rain objects are created first and initialised later by the reset,
 * which also restarts an effects clock they share. The scenery sway reads its axis from the wind
 * of the first view's rain.
 */
#include "game/render/world/WorldServices.h"
#include "game/render/world/WorldZone.h"
#include "game/render/world/SkidMark.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/world/SkyDome.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/VisibleSectionBytes.h"
#include "game/render/world/VisualTreatmentState.h"
#include "game/render/world/WorldLight.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace trackdata;

// ---- height triangles ----

namespace {

// Owns the sets in load order. The raw pointer list below mirrors it, so every change here must be
// followed by HeightSetsChanged, or Loaded() would hand out pointers to destroyed sets.
std::vector<std::unique_ptr<SectionTriangleSet>> gHeightSets;
std::vector<const SectionTriangleSet*> gHeightSetView;

void HeightSetsChanged()
{
    gHeightSetView.clear();
    for (const auto& s : gHeightSets)
        gHeightSetView.push_back(s.get());
}

// Twice the signed area of a, b and p: positive when p lies left of the line from a to b, negative
// on the right, zero on it. With a (0,0), b (4,0) and p (1,2) it gives 4 * 2 - 0 * 1 = 8.
float HeightEdge(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

int LoadHeightSetChunk(bChunk* chunk)
{
    return SectionTriangleSet::LoadChunk(chunk);
}
int UnloadHeightSetChunk(bChunk* chunk)
{
    return SectionTriangleSet::UnloadChunk(chunk);
}

bChunkLoader gHeightSetLoader(kChunkSectionTriangles, &LoadHeightSetChunk, &UnloadHeightSetChunk);

} // namespace

bVector3 SectionTriangle::Vertex(int i) const
{
    bVector3 v{0.0f, 0.0f, 0.0f};
    DecodePackedPoint(packed, &v, i);
    return v;
}

// The point is inside unless the edge values have mixed signs, so either winding works and points
// on an edge or corner count as inside. Height plays no part.
bool SectionTriangle::Contains(float x, float y) const
{
    const bVector3 a = Vertex(0), b = Vertex(1), c = Vertex(2);
    const float d0 = HeightEdge(a.x, a.y, b.x, b.y, x, y);
    const float d1 = HeightEdge(b.x, b.y, c.x, c.y, x, y);
    const float d2 = HeightEdge(c.x, c.y, a.x, a.y, x, y);
    const bool negative = d0 < 0.0f || d1 < 0.0f || d2 < 0.0f;
    const bool positive = d0 > 0.0f || d1 > 0.0f || d2 > 0.0f;
    return !(negative && positive);
}

const std::vector<const SectionTriangleSet*>& SectionTriangleSet::Loaded() { return gHeightSetView; }

const SectionTriangle* SectionTriangleSet::FindInSection(int32_t sectionId, const bVector3& point)
{
    const SectionTriangleSet* set = nullptr;
    // The first set loaded for a section answers if several carry its number.
    for (const auto& s : gHeightSets) {
        if (s->sectionId == sectionId) {
            set = s.get();
            break;
        }
    }
    if (set == nullptr)
        return nullptr;
    // Packed x (entries 0-2) and y (3-5) are compared in quarter units: a world x of 2.5 becomes
    // 10 and passes a packed range of 8 to 12. This cheap box test spares decoding the vertices of
    // most triangles.
    const float qx = point.x * 4.0f, qy = point.y * 4.0f;
    for (const SectionTriangle& t : set->triangles) {
        const int16_t* p = t.packed;
        const float minX = float(std::min({p[0], p[1], p[2]})), maxX = float(std::max({p[0], p[1], p[2]}));
        const float minY = float(std::min({p[3], p[4], p[5]})), maxY = float(std::max({p[3], p[4], p[5]}));
        if (qx < minX || qx > maxX || qy < minY || qy > maxY)
            continue;
        if (t.Contains(point.x, point.y))
            return &t;
    }
    return nullptr;
}

const SectionTriangle* SectionTriangleSet::Find(const bVector3& point)
{
    const VisibleSection* section = VisibleSectionManager::Get().FindSectionAt(point.x, point.y, -999.0f);
    // Section number 0 is treated like no section at all.
    if (section == nullptr || section->number == 0)
        return nullptr;
    return FindInSection(int32_t(section->number), point);
}

bool SectionTriangleSet::LoadBytes(const uint8_t* chunk, size_t size)
{
    if (chunk == nullptr || size < 8 || U32(chunk) != kChunkSectionTriangles)
        return false;
    // The smaller of the chunk's own size and the caller's bounds all reads: a size field of 100
    // with 96 bytes supplied ends at 96, not 108.
    const size_t end = std::min<size_t>(8 + size_t(U32(chunk + 4)), size);
    const size_t start = AlignedOffset(chunk, 8, 16);
    auto set = std::make_unique<SectionTriangleSet>();
    // The chunk's address is the key UnloadBytes searches by; the triangles themselves are copied
    // out below.
    set->chunk = chunk;
    if (start + kHeaderBytes > end) {
        Message("SectionTriangleSet: a height chunk holds no record\n");
        return false;
    }
    const uint8_t* record = chunk + start;
    set->sectionId = I32(record + 8);
    const int32_t count = I32(record + 12);
    // A zero or negative count still registers an empty set, so the section is known but yields no
    // triangle.
    if (count > 0) {
        // Cannot wrap, because the check above ensured the header fits before the end. Whole
        // triangles only; a partial one at the tail is dropped.
        const size_t room = (end - start - kHeaderBytes) / SectionTriangle::kBytes;
        size_t n = size_t(count);
        if (n > room) {
            Message("SectionTriangleSet: section %d lists %d triangles, the chunk holds %zu\n", set->sectionId,
                    count, room);
            n = room;
        }
        set->triangles.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* t = record + kHeaderBytes + i * SectionTriangle::kBytes;
            for (int k = 0; k < 9; ++k)
                set->triangles[i].packed[k] = I16(t + 2 * k);
        }
    }
    gHeightSets.push_back(std::move(set));
    HeightSetsChanged();
    return true;
}

// Reads the chunk's id, so the chunk memory must still be readable. A height chunk with no
// matching set, for instance after UnloadAll, still returns true.
bool SectionTriangleSet::UnloadBytes(const uint8_t* chunk)
{
    if (chunk == nullptr || U32(chunk) != kChunkSectionTriangles)
        return false;
    const auto it = std::find_if(gHeightSets.begin(), gHeightSets.end(),
                                 [chunk](const auto& s) { return s->chunk == chunk; });
    if (it != gHeightSets.end()) {
        gHeightSets.erase(it);
        HeightSetsChanged();
    }
    return true;
}

int SectionTriangleSet::LoadChunk(bChunk* chunk)
{
    if (chunk == nullptr)
        return 0;
    return LoadBytes(reinterpret_cast<const uint8_t*>(chunk), 8 + size_t(chunk->GetSize())) ? 1 : 0;
}

int SectionTriangleSet::UnloadChunk(bChunk* chunk)
{
    return UnloadBytes(reinterpret_cast<const uint8_t*>(chunk)) ? 1 : 0;
}

void SectionTriangleSet::UnloadAll()
{
    gHeightSets.clear();
    HeightSetsChanged();
}

// Reuses the cached triangle while the point stays within it, which skips the section search. The
// cache is a copy, so it outlives the unloading of its set. On a miss the last good height is
// returned, found is set to false and normal is left unwritten.
float SectionHeightQuery::GetHeight(const bVector3& p, bVector3* normal, bool* found)
{
    if (!mCached || !mTriangle.Contains(p.x, p.y)) {
        const SectionTriangle* t = SectionTriangleSet::Find(p);
        if (t == nullptr) {
            mCached = false;
            if (found)
                *found = false;
            return mLastHeight;
        }
        mTriangle = *t;
        mCached = true;
    }
    const bVector3 k = mTriangle.Vertex(0), l = mTriangle.Vertex(1), m = mTriangle.Vertex(2);
    const bVector3 e1 = l - k, e2 = m - k;
    bVector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero-length normal stays zero and is caught by the next test instead of causing a division
    // by zero.
    if (length > 0.0f)
        n = n * (1.0f / length);
    if (n.z == 0.0f) {
        // A vertical (or degenerate) triangle has no height at a point: not found.
        mCached = false;
        if (found)
            *found = false;
        return mLastHeight;
    }
    // Solves the plane through k for z at p; p.z is ignored. With k (0,0,2), n (0,0.6,0.8) and p
    // at (5,4): (1.6 - 2.4) / 0.8 = -1.
    const float height = (n.x * k.x + n.y * k.y + n.z * k.z - n.x * p.x - n.y * p.y) / n.z;
    mLastHeight = height;
    if (found)
        *found = true;
    if (normal)
        *normal = n;
    return height;
}

// ---- rain ----

namespace {
std::unique_ptr<ViewPlat::Rain> gPlayerRain[2];
uint32_t gRainCounter = 0;
float gEffectsClock = 0.0f;
} // namespace

float& EffectsClockSeconds() { return gEffectsClock; }

namespace ViewPlat {

Rain::Rain(int viewSlot, const void* ownerView) : counter(gRainCounter), view(ownerView)
{
    std::memset(bytes, 254, sizeof bytes);
    for (auto& c : colours) {
        c[0] = c[1] = c[2] = 200;
        c[3] = 56;
    }
    if (viewSlot >= 0 && viewSlot < 4)
        slotWeight[viewSlot] = 1.0f;
}

void Rain::Init(int viewSlot)
{
    // The clock is global, so initialising either rain moves it for both.
    gEffectsClock = float(bRandom(5400));
    dropTexture = bStringHash("RAINDROP");
    dropBudget = kDropBudget;
    if (viewSlot >= 0 && viewSlot < 4)
        slotBudget[viewSlot] = kDropBudget;
    dropCount = 0;
    active = true;
    size[0] = 0.3f;
    size[1] = 1.0f;
    size[2] = 1.0f;
    size[3] = 0.3f * 0.5f;
    spread = bVector3{0.01f, 0.45f, 0.05f};
    speed = bVector3{0.02f, 0.02f, 0.03f};
    dropFade = 0.35f;
    enabled = true;
}

Rain* GetPlayerRain(int view) { return view == 0 || view == 1 ? gPlayerRain[view].get() : nullptr; }

// Replaces any rain the view already had, which invalidates pointers obtained earlier. View 0 uses
// slot 1 and view 1 slot 2. Init is not run here.
Rain* CreatePlayerRain(int view)
{
    if (view != 0 && view != 1)
        return nullptr;
    gPlayerRain[view] = std::make_unique<Rain>(view + 1, nullptr);
    return gPlayerRain[view].get();
}

void DestroyPlayerRain(int view)
{
    if (view == 0 || view == 1)
        gPlayerRain[view].reset();
}

// Fills only empty views, so repeated calls keep existing rain and its state.
void WirePlayerViewRain()
{
    for (int view = 0; view < 2; ++view)
        if (!gPlayerRain[view])
            CreatePlayerRain(view);
}

} // namespace ViewPlat

// View 0 gates the whole reset: without its rain, nothing is touched.
void ResetViewRain()
{
    if (!gPlayerRain[0])
        return;
    for (auto& rain : gPlayerRain) {
        if (rain) {
            rain->stateValue = 0;
            rain->Init(1);
        }
    }
}

bool SolidExists(uint32_t nameKey)
{
    // A temporary model does the lookup by key; the answer is taken before UnInit lets go of it.
    eModel probe;
    probe.Init(nameKey);
    const bool exists = probe.GetSolid() != nullptr;
    probe.UnInit();
    return exists;
}

// ---- road clamp ----

void KeepOnRoadBetween(bVector3& position, const bVector3& firstEdge, const bVector3& secondEdge, float margin)
{
    // Works from the road's midpoint towards each edge. With edges at x -5 and 5 and margin 1, the
    // limit is 4, so a position at x 7 moves to x 4.
    const bVector3 m = (firstEdge + secondEdge) * 0.5f;
    const bVector3 d = position - m;
    for (const bVector3* e : {&secondEdge, &firstEdge}) {
        bVector3 n = *e - m;
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > 0.0f)
            n = n * (1.0f / length);
        const float limit = length - margin;
        // The new position lies on the line between the edges, so any offset along the road or in
        // height from that line is lost once a limit is exceeded.
        if (n.x * d.x + n.y * d.y + n.z * d.z > limit)
            position = m + n * limit;
    }
}

// Returns false without clamping when the navigator finds no valid place; true means the check
// ran, not that the position moved. The navigator is shared, so calls must not overlap.
bool KeepOnRoad(bVector3& position, const bVector3& heading, float margin)
{
    // One navigator for every call, built on first use (kept to the end of the process).
    static WRoadNav* nav = new WRoadNav();
    nav->SetNavMode(4);
    nav->SetCookieTrail(true);
    nav->PlaceAtPoint(position, heading, false, 1.0f);
    if (!nav->IsValid())
        return false;
    KeepOnRoadBetween(position, nav->GetLeftEdge(), nav->GetRightEdge(), margin);
    return true;
}

void TrackUnloadResets()
{
    SkyDome::UnloadSkyModels();
    // The skid marks' pools for the next track (kept when they exist), the zones' run-time state,
    // the view rain.
    InitClans();
    // The tyre effect hook passes the same 128 when it finds the pools not ready.
    InitSkidSets(128);
    WorldZoneManager::Get().ResetZones();
    ResetViewRain();
    GetVisualTreatmentState(1).Reset();
    GetVisualTreatmentState(2).Reset();
}

// Overwrites the matrix with its swayed form, so passing the result back in adds sway upon sway.
// Without rain or wind the axis is world x.
void SwaySceneryObject(bMatrix4* objectMatrix, int phaseDegrees, int size, int speed)
{
    if (objectMatrix == nullptr)
        return;
    bVector3 axis{1.0f, 0.0f, 0.0f};
    if (const ViewPlat::Rain* rain = ViewPlat::GetPlayerRain(0)) {
        const bVector3 w = rain->wind;
        const float length = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        if (length > 0.0f)
            axis = w * (1.0f / length);
    }
    bMatrix4 rotation = *objectMatrix;
    rotation[3] = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    // Swapping the signs of these two entries inverts a rotation about z, which turns the world
    // wind axis into the object's own frame; the fourth row was cleared first so position has no
    // effect.
    rotation.At(0, 1) = -rotation.At(0, 1);
    rotation.At(1, 0) = -rotation.At(1, 0);
    bVector3 turned;
    bRotateVector(&axis, &rotation, &turned);
    bMatrix4 sway, swayed;
    ComputeScenerySway(&sway, float(phaseDegrees), turned, float(size), float(speed));
    bMulMatrix4(&sway, objectMatrix, &swayed);
    *objectMatrix = swayed;
}
