#pragma once
// Small services of the world renderer: the section height-triangle sets (chunk 0x34159) and the
// ground-height query over them, the rain object of a player view and its reset, the solid
// existence test and the case-folded name hash presets are found by.
//
// A height-triangle set is decoded from its chunk into a native record on load (the chunk's
// run-time link and address slots are never written); each triangle keeps its nine packed
// values (three x, three y in quarter metres, three z in sixteenths of a metre).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

constexpr uint32_t kChunkSectionTriangles = 0x34159u;

struct SectionTriangle {
    static constexpr size_t kBytes = 18;
    int16_t packed[9] = {}; // x0 x1 x2 y0 y1 y2 z0 z1 z2
    // Vertex i in metres.
    bVector3 Vertex(int i) const;
    // 2-D test on x and y (edges count as inside).
    bool Contains(float x, float y) const;
};

struct SectionTriangleSet {
    static constexpr size_t kHeaderBytes = 24;
    int32_t sectionId = 0;
    std::vector<SectionTriangle> triangles;
    const void* chunk = nullptr; // the chunk it was decoded from (its unloader names it)

    // The triangle under (point x, point y) in the set of the visible section there; null when no
    // section, section 0, no set for it or no triangle holds the point.
    static const SectionTriangle* Find(const bVector3& point);
    // The same in the set of a given section id.
    static const SectionTriangle* FindInSection(int32_t sectionId, const bVector3& point);
    // The loaded sets, in load order.
    static const std::vector<const SectionTriangleSet*>& Loaded();

    // Chunk 0x34159: false for another id. A set whose triangle count runs past the chunk keeps
    // the triangles the chunk holds (with a message).
    static bool LoadBytes(const uint8_t* chunk, size_t size);
    static bool UnloadBytes(const uint8_t* chunk);
    static int LoadChunk(bChunk* chunk);
    static int UnloadChunk(bChunk* chunk);
    static void UnloadAll();
};

// The ground under a point from the section height triangles. The query keeps the last height
// and the triangle it last found, so a point inside that triangle needs no search.
class SectionHeightQuery {
public:
    // The height of the triangle's plane at p's x and y. Without a triangle under p (or when the
    // triangle is vertical, n.z = 0) `found` is false and the last height is returned unchanged.
    float GetHeight(const bVector3& p, bVector3* normal = nullptr, bool* found = nullptr);
    float LastHeight() const { return mLastHeight; }
    bool HasCachedTriangle() const { return mCached; }

private:
    float mLastHeight = 0.0f;
    bool mCached = false;
    SectionTriangle mTriangle;
};

namespace ViewPlat {
// The rain object of a player view.
class Rain {
public:
    static constexpr int kDropBudget = 350;
    explicit Rain(int viewSlot = 1, const void* ownerView = nullptr);
    // The drop state (the track-unload resets run it with view slot 1): the global effects clock
    // starts at a random second below 5400, the drop texture is "RAINDROP", the budget 350.
    void Init(int viewSlot);

    float intensity = 0.0f;
    bool nearCover = false, farCover = false;
    float fade[8] = {1.0f, 0.1f, 1.0f, 0.1f, 1.0f, 0.1f, 1.0f, 0.1f};
    uint8_t bytes[16];
    uint8_t colours[4][4];
    float slotWeight[4] = {};
    uint32_t counter = 0;
    const void* view = nullptr;
    bVector3 wind{0.0f, 0.0f, 0.0f};
    // The drop state.
    uint32_t dropTexture = 0;
    int dropBudget = 0;
    int slotBudget[4] = {};
    int dropCount = 0;
    bool active = false;
    float size[4] = {};
    bVector3 spread{}, speed{};
    float dropFade = 0.0f;
    bool enabled = false;
    int32_t stateValue = 0;
};
// The rain of player view 0 or 1 (null until the view set-up creates it), and its creation.
Rain* GetPlayerRain(int view);
Rain* CreatePlayerRain(int view);
void DestroyPlayerRain(int view);
// The view set-up's wiring (the render engine's start): each player view that has no rain object
// gets one; one it has is kept with its state.
void WirePlayerViewRain();
} // namespace ViewPlat

// The global effects clock (seconds).
float& EffectsClockSeconds();
// For the rain of both player views (when the first exists): the state value cleared and
// Init(1).
void ResetViewRain();

// Keeps a position on the road: with the road's two edge points at the position (as the lane
// navigator reports them) and their centre m, d = position - m; for the second edge point and
// then the first, n = the unit direction from m to it and limit = |e - m| - margin; when
// dot(n, d) > limit the position becomes m + n x limit (z included). Both tests use the same d,
// so when both apply the first edge point's clamp stands. False (position unchanged) off road.
bool KeepOnRoad(bVector3& position, const bVector3& heading, float margin);
void KeepOnRoadBetween(bVector3& position, const bVector3& firstEdge, const bVector3& secondEdge, float margin);

// The scenery draw's sway of one object (its matrix in, swayed out): the sway axis is the wind of
// player view 1's rain, normalised ((1, 0, 0) without rain or wind), taken through the object's
// rotation with its second and fifth elements negated; the object turns by the sway matrix in its
// own space and keeps its position.
void SwaySceneryObject(bMatrix4* objectMatrix, int phaseDegrees, int size, int speed);

// The world render's resets when a track unloads: the sky models released, the player views'
// rain and both visual treatments reset.
void TrackUnloadResets();

// Whether a solid of that name key is loaded (a temporary model bound to the key and let go).
bool SolidExists(uint32_t nameKey);
