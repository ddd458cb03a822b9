#pragma once
// Ground and ray queries on the physics world: ground heights straight down (or between two
// points), segment casts that report world faces and bodies, and WWorldPos, a cached ground face
// under a moving point that is cast again only when the point leaves the face (optionally through
// a WCollider's phantom instead of the whole world).
#include "game/core/math/bVector.h"

#include <cstdint>

class IRigidBody;
class WCollider;
namespace Attrib {
class Collection;
}

// Where a segment cast hit. Cleared by its constructor; a miss writes nothing.
struct WorldRayHit {
    enum Kind : uint8_t { kNothing = 0, kWorldFace = 1, kBody = 3 };
    bVector4 point{0, 0, 0, 1};
    bVector4 normal{0, 0, 0, 1};
    float distance = 0;
    uint8_t pad = 0;
    uint8_t kind = kNothing;
    uint16_t word = 0;
    float values[3] = {0, 0, 0};
    // For a body: the object that owns the hit body, and the body; none otherwise.
    void* object = nullptr;
    IRigidBody* body = nullptr;
};

class WWorldRay {
public:
    // Ground queries and WWorldPos cast with filter code 6.
    static constexpr uint32_t kGroundFilterInfo = 0x06000002;

    WWorldRay(uint32_t word = 0, uint32_t kind = 3) : fWord(word), fKind(kind) {}

    // The filter info of a cast of the collision kind: code 4 for kind 1, 2 for 2, 7 for 35, else 6.
    static uint32_t FilterInfoOfKind(uint32_t kind);

    // A long ray from `from` to `to`: on a face hit the hit's y and (when asked) the face normal.
    static bool GroundHeightBetween(const bVector3& from, const bVector3& to, float* height, bVector3* normal);
    // Down 750 units from the point.
    static bool GroundHeightBelow(const bVector3& point, float* height, bVector3* normal);
    // As Below; on a miss, upwards from 2 units below the point to 1000 above it (a sunk point).
    // False at once while the world has no grid.
    static bool GroundHeightNear(const bVector3& point, float* height, bVector3* normal);

    // Casts start to end against world geometry and bodies; true when the record holds a kind.
    bool CastSegment(const bVector4 segment[2], WorldRayHit* hit, uint32_t kind);
    uint32_t GetKind() const { return fKind; }

private:
    uint32_t fWord;
    uint32_t fKind;
};

class WWorldPos {
public:
    explicit WWorldPos(float lift = 0) : fLift(lift) {}

    // Keeps the cached face while the lifted point lies over it and `reuse` is set (false), else
    // casts again (true). A face of the static world whose collision pack has unloaded since is
    // not kept: the ground under it is gone, so the point casts again (and, over nothing, ends
    // without a face).
    bool FindFace(WCollider* collider, const bVector3& point, bool reuse);
    bool UpdateFace(const bVector3& point, bool reuse) { return FindFace(nullptr, point, reuse); }
    // The face under the point, its normal (when cast again) and the signed distance above it.
    bool FindSurface(const bVector3& point, bVector3* normal, bool reuse, WCollider* collider, bool strict);
    float HeightAtPoint(const bVector3& point) const;

    bool FaceValid() const { return fFaceValid != 0; }
    bool Hit() const { return fHit != 0; }
    const bVector3& A() const { return fA; }
    const bVector3& B() const { return fB; }
    const bVector3& C() const { return fC; }
    const bVector3& Normal() const { return fNormal; }
    float Distance() const { return fDistance; }
    int16_t SurfaceIndex() const { return fSurfaceIndex; }
    // The face's surface collection; the default surface's when none is known.
    const Attrib::Collection* Surface() const { return fSurface; }
    float Lift() const { return fLift; }
    void SetLift(float lift) { fLift = lift; }
    // Sets the cached triangle (vertices A, B, C as the hit gives them) and its normal.
    void SetFace(const bVector3& a, const bVector3& b, const bVector3& c, const bVector3& normal);

private:
    bVector3 fA{0, 0, 0};
    float fLift;
    bVector3 fB{0, 0, 0};
    const Attrib::Collection* fSurface = nullptr;
    bVector3 fC{0, 0, 0};
    float fDistance = 0;
    bVector3 fNormal{0, 0, 0};
    int16_t fSurfaceIndex = 0;
    uint32_t fFaceValid = 0;
    uint8_t fHit = 0;
    // The collision pack of the cached face (serial 0: a face of no pack, kept by the rule alone).
    uint32_t fPackSection = 0;
    uint64_t fPackSerial = 0;
};

// n.(p1 - p0) = g: 0 gives false with nothing written; else t = n.(plane - p0) / g, out = p0 + t
// (p1 - p0), both written, true when 0 <= t <= 1.
bool SegmentPlaneIntersect(const bVector3& p0, const bVector3& p1, const bVector3& planePoint, const bVector3& n,
                           bVector3* out, float* t);
// The side of q relative to the edge b -> a in the ground plane.
float TriangleEdgeSide(const bVector3& a, const bVector3& b, const bVector3& q);
