#pragma once
// Frames that follow a bending lattice: a part's frame (origin and three axis tips) is bound to
// the nearest lattice polygon, as weights on that polygon plus a distance along its normal, and
// rebuilt from the deformed particles later. With the small geometry routines the damage model
// shares. Matrices are row-vector: rows 0-2 the axes, row 3 the origin.
#include "game/core/math/bMatrix.h"
#include "game/damage/DeformLattice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using DamageVec3 = std::array<float, 3>;

// A frame bound to a lattice polygon: the polygon's particles (the fourth -1 for a triangle), per
// bound point (origin, then the three axis tips) barycentric weights on the triangle or (s, t, 0)
// on the quad patch, and the signed distance along the polygon's normal. Stored as 72 bytes: the
// indices (i16) at 0, the coordinates at 8, the offsets at 56.
struct LatticeFrameBinding {
    int16_t polygon[4] = {-1, -1, -1, -1};
    float coordinates[4][3] = {};
    float offsets[4] = {};
    bool IsSet() const { return polygon[0] >= 0; }
};
constexpr std::size_t kLatticeFrameBindingSize = 72;
static_assert(sizeof(LatticeFrameBinding) == kLatticeFrameBindingSize && offsetof(LatticeFrameBinding, offsets) == 56);

// Binds the frame's origin and axis tips (axis rows scaled by `axisLength`) to the nearest
// polygon. False, leaving the binding unset, without polygons or with a polygon index outside the
// positions.
bool BindFrameToLattice(const bMatrix4& frame, LatticeFrameBinding& binding, const DamageVec3* positions,
                        std::size_t positionCount, const std::vector<LatticePolygon>& polygons, float axisLength);
// The frame rebuilt from the current particles, orthonormal. False (frame untouched) when the
// binding is unset or names a particle the lattice does not have.
bool FrameFromLattice(const LatticeParticle* particles, int particleCount, const LatticeFrameBinding& binding,
                      bMatrix4& frame);

DamageVec3 ClosestPointOnTriangle(const DamageVec3& a, const DamageVec3& b, const DamageVec3& c, const DamageVec3& p);
DamageVec3 ClosestPointOnSegment(const DamageVec3& a, const DamageVec3& b, const DamageVec3& p);
bool PointInTriangle(const DamageVec3& a, const DamageVec3& b, const DamageVec3& c, const DamageVec3& q);
// Signed area ratios (wA, wB, wC); all 0 for a triangle of no area.
DamageVec3 BarycentricInTriangle(const DamageVec3& a, const DamageVec3& b, const DamageVec3& c, const DamageVec3& p);
// Parameters (s, t) of the nearest point on the bilinear patch lerp(lerp(P0, P1, s), lerp(P3, P2,
// s), t); at most 20 iterations, not clamped.
std::array<float, 2> ProjectOntoQuad(const DamageVec3& p0, const DamageVec3& p1, const DamageVec3& p2,
                                     const DamageVec3& p3, const DamageVec3& p);
struct DamagePlane {
    DamageVec3 n;
    float d;
};
DamagePlane PlaneThroughTriangle(const DamageVec3& a, const DamageVec3& b, const DamageVec3& c);
DamageVec3 ProjectOntoPlane(const DamagePlane& plane, const DamageVec3& p);
// X = normalise(row 0); Z = normalise(X × row 1); Y = Z × X; the origin row is kept.
void Orthonormalise(bMatrix4& m);
DamageVec3 TransformPoint(const bMatrix4& m, const DamageVec3& p);
// out = a × b; `out` may be `b`.
void MultiplyInto(const bMatrix4& a, const bMatrix4& b, bMatrix4& out);
