/*
 * Turns a set of planes into the corner points of the solid they bound, by walking along its
 * edges. A point is inside when its dot product with each normal plus the plane's w is not above
 * zero. findStartEdge looks for one real edge, clipping the line of a plane pair with
 * clipPlaneLine; walkPolytopeEdges then follows edges from its ends, asking findNextCorners where
 * each one stops. planesToVerts finally drops corners outside a plane and welds near duplicates.
 */
#include "physics/collide/util/hkPlanesToVertices.h"

#include <cmath>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/util/hkHullPointUtil.h"

namespace {
constexpr float kFloatEpsilon = 1.1920929e-7f;

// The first two planes are those of the line on which the corner was found, lower index first; the
// third is the plane that cut the line. -1 marks a corner not yet found.
struct Corner {
    hkVector4 pos;
    int planes[3];
};

// An edge lies on the planes a and b and runs from start along dir, which is not normalised.
struct Edge {
    int a;
    int b;
    Corner start;
    hkVector4 dir;
};

hkVector4 cross3(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    c.v[3] = 0.0f;
    return c;
}

int intersectThreePlanes(const hkVector4* P, int a, int b, int c, Corner& out)
{
    const hkVector4 bc = cross3(P[b], P[c]);
    const float det = P[a].dot3(bc);
    // Normals that are close to parallel or share a common direction have no single meeting point;
    // out is left as it was.
    if (std::fabs(det) < kFloatEpsilon) {
        return 1;
    }
    const hkVector4 ca = cross3(P[c], P[a]);
    const hkVector4 ab = cross3(P[a], P[b]);
    const float inv = -1.0f / det;
    for (int k = 0; k < 3; ++k) {
        // Cramer's rule. The planes x = 1, y = 2 and z = 3 have w = -1, -2 and -3, det is 1 and
        // inv is -1, which gives (1,2,3).
        out.pos.v[k] = (P[a].v[3] * bc.v[k] + P[b].v[3] * ca.v[k] + P[c].v[3] * ab.v[k]) * inv;
    }
    out.pos.v[3] = 0.0f;
    out.planes[0] = b < a ? b : a;
    out.planes[1] = b < a ? a : b;
    out.planes[2] = c;
    return 0;
}

hkVector4 edgeDirection(const hkVector4* P, int i, int j, int k)
{
    hkVector4 d = cross3(P[i], P[j]);
    // Flips the direction where needed so that it leads away from plane k to its inner side.
    if (d.dot3(P[k]) > 0.0f) {
        d.setNeg4(d);
        d.v[3] = 0.0f;
    }
    return d;
}

// Cuts the line of planes i and j to the part inside the others. Both ends start far out, around
// the first crossing found, and each plane pulls in an end that lies on or beyond it. Returns 1
// when no plane moved either end.
int clipPlaneLine(const hkVector4& dir, const hkVector4* P, int n, int i, int j, Corner& ahead, Corner& behind)
{
    for (int k = 0; k < 3; ++k) {
        ahead.planes[k] = -1;
        behind.planes[k] = -1;
    }
    bool any = false, aheadMoved = false, behindMoved = false;
    for (int k = 0; k < n; ++k) {
        if (k == i || k == j) {
            continue;
        }
        Corner v;
        if (intersectThreePlanes(P, i, j, k, v) != 0) {
            continue;
        }
        if (!any) {
            any = true;
            for (int c = 0; c < 4; ++c) {
                behind.pos.v[c] = v.pos.v[c] - 100000.0f * dir.v[c];
                ahead.pos.v[c] = v.pos.v[c] + 100000.0f * dir.v[c];
            }
        }
        hkVector4 d;
        d.setSub4(behind.pos, v.pos);
        // With dir (1,0,0) and the plane x = 1, the far end ahead is beyond the plane and moves to
        // x = 1, while the end behind stays.
        if (P[k].dot3(d) > -kFloatEpsilon) {
            behind = v;
            behindMoved = true;
        }
        d.setSub4(ahead.pos, v.pos);
        if (P[k].dot3(d) > -kFloatEpsilon) {
            ahead = v;
            aheadMoved = true;
        }
    }
    if (!aheadMoved && !behindMoved) {
        return 1;
    }
    // An end that no plane cut keeps its far position and borrows the other end's plane indices,
    // so that no -1 is later used as an index.
    if (!aheadMoved) {
        for (int k = 0; k < 3; ++k) {
            ahead.planes[k] = behind.planes[k];
        }
    }
    if (!behindMoved) {
        for (int k = 0; k < 3; ++k) {
            behind.planes[k] = ahead.planes[k];
        }
    }
    return 0;
}

int findStartEdge(const hkVector4* P, int n, int& oi, int& oj, Corner& behind, Corner& ahead)
{
    hkInplaceArray<int, 64> tried; // pairs, two ints each
    for (;;) {
        float best = -3.40282e38f;
        int bi = -1, bj = -1;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                const float d = P[i].dot3(P[j]);
                // Skips pairs whose normals have a dot product of 0.9 or more, then prefers the
                // largest left: of 0.95, 0.7 and 0.1 it tries 0.7 first, then 0.1.
                if (!(d < 0.9f) || !(d > best)) {
                    continue;
                }
                bool seen = false;
                for (int t = 0; t < tried.getSize() && !seen; t += 2) {
                    seen = tried[t] == i && tried[t + 1] == j;
                }
                if (!seen) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        }
        if (bi < 0) {
            return 1;
        }
        // Recorded before the test, so a failed pair is not picked again and the outer loop must
        // end.
        tried.pushBack(bi);
        tried.pushBack(bj);
        const hkVector4 dir = cross3(P[bi], P[bj]);
        if (clipPlaneLine(dir, P, n, bi, bj, ahead, behind) != 0) {
            return 1;
        }
        hkVector4 d;
        d.setSub4(ahead.pos, behind.pos);
        // Ends that have crossed over mean the line misses the solid, and the next pair is tried.
        // A line that only touches it is accepted.
        if (d.dot3(dir) > -kFloatEpsilon) {
            oi = bi;
            oj = bj;
            return 0;
        }
    }
}

bool findNextCorners(const hkVector4& dir, const hkVector4* P, int n, int a, int b, const Corner& start,
                     hkArray<Corner>& found)
{
    float best = 3.40282e38f;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (i == a || i == b) {
            continue;
        }
        const float den = dir.dot3(P[i]);
        // Only planes that dir runs towards can end the edge. This also skips the start corner's
        // third plane, since edgeDirection turned dir away from it.
        if (!(den > 1e-8f)) {
            continue;
        }
        const float t = -(P[i].dot3(start.pos) + P[i].v[3]) / std::fabs(den);
        if (t >= best + 0.0001f) {
            continue;
        }
        Corner v;
        if (intersectThreePlanes(P, a, b, i, v) != 0) {
            continue;
        }
        // Planes met at nearly the same step share one corner, and each is kept. Steps of 2, 5 and
        // 2.00005 leave the first and third.
        if (std::fabs(t - best) < 0.0001f) {
            found.pushBack(v);
        } else {
            found.clear();
            found.pushBack(v);
            best = t;
        }
        any = true;
    }
    return any;
}

// Walks every edge reachable from the pending ones; the pending edges live on an explicit stack
// so the depth of the walk does not grow the call stack.
void walkPolytopeEdges(hkArray<Edge>& pending, const hkVector4* P, int n, hkArray<Edge>& visited,
                       hkArray<hkVector4>& vertices)
{
    hkInplaceArray<Corner, 16> found;
    while (pending.getSize() > 0) {
        // A copy, since the entry is popped and later pushes may move the storage.
        const Edge e = pending.back();
        pending.popBack();
        bool seen = false;
        for (int k = 0; k < visited.getSize() && !seen; ++k) {
            // The same two planes in either order are the same edge. Edges are pushed only after a
            // new pair is recorded, so the walk ends.
            seen = (visited[k].a == e.a && visited[k].b == e.b) || (visited[k].a == e.b && visited[k].b == e.a);
        }
        if (seen) {
            continue;
        }
        visited.pushBack(e);
        found.clear();
        // No plane ahead means the edge runs on without end, and it adds no corner.
        if (!findNextCorners(e.dir, P, n, e.a, e.b, e.start, found)) {
            continue;
        }
        // The corners found together lie at nearly the same point, so one position is enough.
        vertices.pushBack(found[0].pos);
        // pushed in reverse so they are walked in the order a recursive walk would take
        for (int k = found.getSize() - 1; k >= 0; --k) {
            const Corner& f = found[k];
            pending.pushBack({f.planes[1], f.planes[2], f, edgeDirection(P, f.planes[1], f.planes[2], f.planes[0])});
            pending.pushBack({f.planes[0], f.planes[2], f, edgeDirection(P, f.planes[0], f.planes[2], f.planes[1])});
        }
    }
}
} // namespace

// Returns 1 with vertices unchanged when there is no start edge, otherwise 0. Corners are
// appended, and points already in the array go through the same filtering and welding.
int planesToVerts(const hkArray<hkVector4>& planesIn, hkArray<hkVector4>& vertices)
{
    hkMonitorStream::timerBegin("TtplanesToVerts");
    const int n = planesIn.getSize();
    hkArray<hkVector4> planes;
    planes.reserve(n + 1);
    // Sorting works on a copy, so the caller's planes keep their order.
    for (int i = 0; i < n; ++i) {
        planes.pushBack(planesIn[i]);
    }
    if (n > 1) {
        quickSortVectors(planes.begin(), 0, n - 1);
    }
    const hkVector4* P = planes.begin();
    int i0, j0;
    Corner behind, ahead;
    if (n < 3 || findStartEdge(P, n, i0, j0, behind, ahead) != 0) {
        hkMonitorStream::timerEnd("Et");
        return 1;
    }
    vertices.pushBack(ahead.pos);
    vertices.pushBack(behind.pos);
    hkInplaceArray<Edge, 128> visited;
    hkInplaceArray<Edge, 64> pending;
    {
        Edge start;
        start.a = ahead.planes[0];
        start.b = ahead.planes[1];
        start.start = ahead;
        start.dir.setZero4();
        // Marks the start edge as walked so the walks do not go over it again. Its zero direction
        // does no harm, because only a and b of visited edges are read.
        visited.pushBack(start);
    }
    const Corner& b = behind;
    const Corner& a = ahead;
    // the four walks from the ends of the start edge, last pushed walked first
    pending.pushBack({a.planes[1], a.planes[2], a, edgeDirection(P, a.planes[1], a.planes[2], a.planes[0])});
    pending.pushBack({a.planes[0], a.planes[2], a, edgeDirection(P, a.planes[0], a.planes[2], a.planes[1])});
    pending.pushBack({b.planes[1], b.planes[2], b, edgeDirection(P, b.planes[1], b.planes[2], b.planes[0])});
    pending.pushBack({b.planes[0], b.planes[2], b, edgeDirection(P, b.planes[0], b.planes[2], b.planes[1])});
    walkPolytopeEdges(pending, P, n, visited, vertices);
    // keep the corners inside every plane
    int kept = 0;
    for (int v = 0; v < vertices.getSize(); ++v) {
        bool inside = true;
        for (int k = 0; k < n && inside; ++k) {
            // A walk can reach points that another plane cuts off; a corner may exceed a plane by
            // at most 1e-5.
            inside = P[k].dot3(vertices[v]) + P[k].v[3] <= 1e-5f;
        }
        if (inside) {
            // Compacts in place: kept never passes v, so no unread corner is overwritten.
            vertices[kept++] = vertices[v];
        }
    }
    vertices.setSize(kept);
    if (kept >= 2) {
        // Welding expects sorted points, so the sort has to come first.
        quickSortVectors(vertices.begin(), 0, kept - 1);
        int count;
        weldSortedPoints(2e-5f, vertices, count);
    }
    hkMonitorStream::timerEnd("Et");
    return 0;
}
