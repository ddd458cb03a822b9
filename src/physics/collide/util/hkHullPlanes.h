#pragma once
// Plane equations of a finished hull topology: one plane per triangle, welded where triangles
// share a plane, plus side planes along the rim of a flat (double-sided) hull and six planes
// round a point or a segment, so every hull becomes a closed set of half-spaces. Also the
// planar gift wrap that rebuilds a flat hull's outline in its plane.
//
// Planes are (nx, ny, nz, d) with a unit normal; a point is inside when n·p + d <= 0.
#include "physics/collide/util/hkHullTopology.h"

// One accepted triangle: its plane and its three half-edges sorted by vertex index.
struct hkHullFace {
    hkVector4 m_plane;
    int m_corners[3];
};

// Appends the planes and the face records of the topology; sets flat and, when flat, flatPlane
// (through the first three of vertices). result is set true.
void extractHullPlanes(bool& result, const hkHullBuildConfig& cfg, const hkHullTopology& topology,
                       const hkArray<hkVector4>& vertices, hkVector4& flatPlane, bool& flat,
                       hkArray<hkVector4>& planes, hkArray<hkHullFace>& faces);

// The gift wrap of count points lying in the plane: polygon receives the outline's points in
// order, planes the plane, its opposite and one side plane per outline edge.
void wrapPlanarPoints(const hkVector4& plane, const hkVector4* points, int count, hkArray<hkVector4>& polygon,
                      hkArray<hkVector4>& planes);

// Orders directions in the plane: smaller is preferred; straight ahead scores 4.
float planarPseudoAngle(float cosine, float sine);
