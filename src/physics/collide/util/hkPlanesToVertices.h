#pragma once
// The corners of a convex polytope given by its planes (half-spaces n·p + d <= 0): one edge is
// found, then the walk goes from corner to corner along the edges (the lines where two planes
// meet), visiting every edge once; corners outside some plane are dropped and duplicates welded.
#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"

// 0 on success (the corners appended, then the whole array filtered, sorted and welded); 1 when
// no starting edge exists (vertices unchanged).
int planesToVerts(const hkArray<hkVector4>& planes, hkArray<hkVector4>& vertices);
inline int planesToVertsWrapper(const hkArray<hkVector4>& planes, hkArray<hkVector4>& vertices)
{
    return planesToVerts(planes, vertices);
}
