#pragma once
// The smallest sphere round a set of points (move-to-front form of Welzl's algorithm), its
// radius grown by a margin. Sphere: centre in x, y, z, radius in w.
#include "physics/base/math/hkVector4.h"
#include "physics/collide/util/hkStridedVertices.h"

// No points give centre 0 and radius -1 (+ nothing); input that cannot be read is treated as
// no points. Degenerate support sets (three collinear or four coplanar points) fall back to the
// sphere of their farthest pair, grown to hold the others.
hkVector4& computeMinimumSphere(hkVector4& sphere, const hkStridedVertices& points, float margin);

hkVector4 sphereFromTwoPoints(const hkVector4& a, const hkVector4& b, float margin);
hkVector4 sphereFromThreePoints(const hkVector4& a, const hkVector4& b, const hkVector4& e, float margin);
hkVector4 sphereFromFourPoints(const hkVector4& a, const hkVector4& b, const hkVector4& e, const hkVector4& f,
                               float margin);
