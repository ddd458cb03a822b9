#pragma once
// Plane sets that bound points: the 26 planes along 13 fixed directions and their opposites
// (a discrete-orientation polytope), and a shift of every plane outward.
#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"

// Appends 26 planes (u, -u·s) and their 26 support points s (w carrying the vertex id), for each
// direction u first along u, then along -u. Refuses (appends nothing, returns false) a count
// below 1 or above 65,535.
bool computeKDopPlanes(const hkVector4* points, int count, hkArray<hkVector4>& planes, hkArray<hkVector4>& supports);

// d -= distance for every plane: with unit normals every plane moves outward by distance.
void offsetPlanes(hkArray<hkVector4>& planes, float distance);
