#pragma once
// Turns a cloud of points into a closed convex hull: its vertices (in ascending x, y, z order),
// its triangles and, on request, the plane equations of its faces. Points are sorted, welded,
// built by divide and conquer, checked, and rebuilt with stricter settings when the check fails;
// a result that still leaves a welded point outside is replaced by the exact hull.
//
// mode 1 is the ordinary build. mode 2 (robust) treats a flat result by wrapping its outline in
// its plane instead of the normalised rebuilds.
#include "physics/collide/util/hkHullPlanes.h"
#include "physics/collide/util/hkStridedVertices.h"

// The hull of the points with timers; the face planes are appended to planes. Input that cannot
// be read (negative count or stride, missing pointer, more than 65,535 points: indices are 16
// bits) is refused with an error report and gives an empty geometry. Returns false when refused.
bool buildConvexHullWithPlanes(const hkStridedVertices& points, hkHullGeometry& geometry,
                               hkArray<hkVector4>& planes, int mode);
// The same without planes and timers.
bool buildConvexHull(const hkStridedVertices& points, hkHullGeometry& geometry, int mode);
// The corners of the plane set (planes to vertices) and then their hull; empty arrays when the
// planes enclose nothing.
void buildConvexHullFromPlanes(const hkArray<hkVector4>& planes, hkHullGeometry& geometry);

// How many builds the last call of buildHullWithRetries ran (1 to 4; in mode 2, 2 means the
// flat outline replaced the first build).
extern int g_hullBuildRungs;
// Whether the last call of buildHullWithRetries replaced the ladder's result by the exact hull of
// the welded points: the ladder's tolerances had left one of them outside its hull by more than
// float rounding. The exact hull keeps every point that is a corner of the cloud; its faces are
// triangles and its vertices stay in ascending x, y, z order.
extern bool g_hullExactRebuild;

// The retry ladder over contiguous points, then the exact rebuild when a welded point lies
// outside the result; topology ends up with the last build's half-edges over outVertices.
void buildHullWithRetries(const hkVector4* points, int count, hkHullTopology& topology,
                          hkArray<hkVector4>& outVertices, int mode);
// One build: copy, (normalise), sort, weld, (drop collinear interior points), then divide and
// conquer with compaction until the removal pass finds nothing twice in a row.
void buildHullPass(hkHullBuildConfig& config, const hkVector4* points, int count, hkHullTopology& topology,
                   hkArray<hkVector4>& outVertices);
// Each face once, its vertices against the order of its half-edge cycle.
void appendHullTriangles(const hkHullTopology& topology, hkHullGeometry& geometry);
// Keeps only the points the topology names, in order, and renumbers the half-edges.
void compactToHullVertices(hkHullTopology& topology, hkArray<hkVector4>& points);
// The planes of the hull (face records supplied and freed here).
void computeHullPlanes(bool& flat, const hkHullBuildConfig& cfg, const hkHullTopology& topology,
                       hkHullGeometry& geometry, hkArray<hkVector4>& planes);
