#pragma once
// A quick overlap test between two simple moving solids, without the physics SDK: nothing, an
// oriented box or a sphere, each with the displacement it made over the interval tested. The
// tests use the displacements to tell on which side of the other solid a primitive stood at the
// start of the interval, and so which face it came through. Collision events carry a copy of
// each side's primitive, so the record keeps a fixed plain layout.
#include <cstddef>
#include <cstdint>

#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

namespace Dynamics {

struct CollisionPrimitive {
    enum Type : uint16_t { kNone = 0, kBox = 1, kSphere = 2 };
    // The depth of a record that no test has written.
    static constexpr float kNoDepth = -100000.0f;

    // World position; the fourth component is 1 for a sphere and left untouched for a box.
    bVector4 fCentre{0.0f, 0.0f, 0.0f, 0.0f};
    // Box: its unit axes (the rotation's rows). Sphere: (0, 0, 0, 1) each.
    bVector4 fAxes[3]{};
    // Box: axis i times half extent i. Sphere: (0, 0, 0, 1) each.
    bVector4 fScaledAxes[3]{};
    bVector4 fContactPoint{0.0f, 0.0f, 0.0f, 0.0f};
    // Points from the other solid toward the record the result was written into.
    bVector4 fContactNormal{0.0f, 0.0f, 0.0f, 0.0f};
    // Box: the three half extents. Sphere: the radius three times.
    float fHalfExtents[3]{0.0f, 0.0f, 0.0f};
    uint16_t fType = kNone;
    // Which side the normal was taken from: see Collide.
    uint16_t fNormalOwner = 0;
    // Displacement over the interval tested (velocity times time step).
    float fVelocity[3]{0.0f, 0.0f, 0.0f};
    // Signed separation along the normal, negative when the solids overlap.
    float fDepth = kNoDepth;

    void Clear() { fType = kNone; }

    // type 1: a box of the rotation's first three rows, centre and half extents; type 2: a sphere
    // whose radius is the largest half extent; any other type makes an empty record. The results
    // are reset in every case.
    void Init(const bMatrix4& rotation, const bVector3& centre, const bVector3& halfExtents, int type,
              const bVector3& velocity);

    // Intersects a and b and writes the contact into out, which is a or b. True when they meet:
    // then out's normal points from the other solid toward out and the depth is negative. On false
    // the results are not meaningful. A pair with an empty (or unknown) type never meets.
    static bool Collide(CollisionPrimitive& a, CollisionPrimitive& b, CollisionPrimitive* out);

    // The single tests, called by Collide for their pair of types.
    static bool CollideSpheres(const CollisionPrimitive& a, const CollisionPrimitive& b, CollisionPrimitive* out);
    static bool CollideSphereBox(const CollisionPrimitive& sphere, const CollisionPrimitive& box,
                                 CollisionPrimitive* out);
    static bool CollideBoxBox(const CollisionPrimitive& a, const CollisionPrimitive& b, CollisionPrimitive* out);

    // Point and normal keep their first three components; their fourth goes to 0.
    void ResetResults();
};

static_assert(offsetof(CollisionPrimitive, fAxes) == 16 && offsetof(CollisionPrimitive, fScaledAxes) == 64 &&
              offsetof(CollisionPrimitive, fContactPoint) == 112 &&
              offsetof(CollisionPrimitive, fContactNormal) == 128 &&
              offsetof(CollisionPrimitive, fHalfExtents) == 144 && offsetof(CollisionPrimitive, fType) == 156 &&
              offsetof(CollisionPrimitive, fNormalOwner) == 158 && offsetof(CollisionPrimitive, fVelocity) == 160 &&
              offsetof(CollisionPrimitive, fDepth) == 172 && sizeof(CollisionPrimitive) == 176);

} // namespace Dynamics
