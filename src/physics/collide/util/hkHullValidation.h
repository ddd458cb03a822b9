#pragma once
// The acceptance check of a hull build: every input point and hull vertex lies inside every
// face plane within a tolerance, every triangle edge is shared with exactly one other triangle,
// and a solid hull has no duplicate faces and obeys Euler's formula.
#include "physics/collide/util/hkHullPlanes.h"

// When cfg.m_normalizeInput is set, vertices and a copy of the points are checked in the unit box
// (vertices are passed through the normalisation and back). Returns valid.
bool& validateHull(bool& valid, const hkHullBuildConfig& cfg, const hkVector4* points, int count,
                   const hkHullTopology& topology, hkArray<hkVector4>& vertices);

// n·p + d < tolerance (strictly) for every plane and every point of both arrays.
bool& pointsInsidePlanes(bool& ok, const hkArray<hkVector4>& points, const hkArray<hkVector4>& vertices,
                         const hkArray<hkVector4>& planes, float tolerance);

// Marks the edges of f (corner pairs 0-1, 0-2, 1-2) that g shares; a flag hit twice (an edge
// used by more than two triangles) clears ok.
bool& shareEdges(bool& ok, const hkHullTopology& t, const hkHullFace& f, const hkHullFace& g, bool& edge01,
                 bool& edge02, bool& edge12);

// The stricter check of the half-edge links: twins pair up, a twin starts where the edge ends,
// faces are triangles and every face is reachable from half-edge 0.
bool& validateTopology(bool& ok, const hkHullTopology& t);
