/*
 * Builds the hull of an index range by halving it, building both halves recursively and merging
 * them; a range with fewer than four active points is turned into a hull directly. The shared
 * state is each point's v[3]: 0 means active, and the removal pass writes 1 to drop a point
 * without shifting any index. A hull is stale once one of its points is flagged, so building and
 * removal alternate until a round flags nothing, and the merge comes after that.
 */
#include "physics/collide/util/hkHullDivideAndConquer.h"

#include "physics/base/math/hkMath.h"
#include "physics/collide/util/hkHullMerge.h"

namespace {
// The fourth component is set to 0 so that the active flags in v[3] do not leak into the
// difference.
hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    return hkVector4(a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], 0.0f);
}
// Parallel or zero inputs give the zero vector instead of a division by zero; the flatness test in
// removeRedundantHullPoints relies on that.
hkVector4 unitCross(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    c.v[3] = 0.0f;
    const float l2 = c.lengthSquared3();
    if (l2 > 0.0f) {
        c.mul4(1.0f / hkMath::sqrt(l2));
    }
    return c;
}
} // namespace

namespace {
// buildHullRecursive; allActive tells that every point of lo..hi is active and stays so (no
// point is removed while the range is built), which the caller has counted already.
void buildHullRange(const hkHullBuildConfig& cfg, hkArray<hkVector4>& points, int lo, int hi, hkHullTopology& out,
                    bool allActive)
{
    int active = 0;
    int first[3] = {-1, -1, -1};
    if (allActive) {
        active = hi - lo + 1;
        for (int k = 0; k < 3 && k < active; ++k) {
            first[k] = lo + k;
        }
    } else {
        for (int i = lo; i <= hi; ++i) {
            if (points[i].v[3] == 0.0f) {
                if (active < 3) {
                    first[active] = i;
                }
                ++active;
            }
        }
    }
    // Four active points need at least four indices, so below this test both halves are non-empty
    // and shorter than the range, which ends the recursion. With no active point, out gets no
    // half-edges.
    if (active < 4) {
        out.m_vertices = points.begin();
        if (active == 1) {
            out.makePointHull(first[0]);
        } else if (active == 2) {
            out.makeSegmentHull(first[0], first[1]);
        } else if (active == 3) {
            out.makeTriangleHull(first[0], first[1], first[2]);
        }
        return;
    }
    // The split is by index, not by active count: 0..9 gives 0..4 and 5..9, and either half may
    // hold few active points or none.
    const int mid = (lo + hi) / 2;
    // Without the removal of redundant points no flag changes while the range is built: a range
    // whose points are all active has all of each half active.
    const bool halvesActive = active == hi - lo + 1 && !cfg.m_removeRedundantPoints;
    hkHullTopology L, R;
    // Both halves index the whole array, so their vertex numbers need no shifting when they are
    // merged.
    L.m_vertices = points.begin();
    R.m_vertices = points.begin();
    bool changed = true;
    bool changed2 = true;
    // Each repeat follows a pass that flagged at least one active point, so the loops end. With
    // removal switched off they run once.
    do {
        changed = true;
        do {
            L.m_halfEdges.clear();
            buildHullRange(cfg, points, lo, mid, L, halvesActive);
            removeRedundantHullPoints(L, points, lo, mid, cfg, changed);
        } while (changed);
        changed = true;
        do {
            R.m_halfEdges.clear();
            buildHullRange(cfg, points, mid + 1, hi, R, halvesActive);
            removeRedundantHullPoints(R, points, mid + 1, hi, cfg, changed);
        } while (changed);
        // Here the edges of one half are tested against the points of both, which finds collinear
        // points across the split; a hit in either call rebuilds both halves.
        removeRedundantHullPoints(L, points, lo, hi, cfg, changed);
        removeRedundantHullPoints(R, points, lo, hi, cfg, changed2);
    } while (changed || changed2);

    out.m_vertices = points.begin();
    if (L.getNumHalfEdges() == 0) {
        copyHalfEdges(out, R);
    } else if (R.getNumHalfEdges() > 0) {
        mergeHulls(cfg, L, R, out);
    } else {
        copyHalfEdges(out, L);
    }
    // If the merge yields no half-edges, the result is the left hull alone.
    if (out.getNumHalfEdges() == 0) {
        copyHalfEdges(out, L);
    }
}
} // namespace

// The range lo..hi is inclusive. Passing false makes the flags be counted, since points may
// already be inactive on entry.
void buildHullRecursive(const hkHullBuildConfig& cfg, hkArray<hkVector4>& points, int lo, int hi, hkHullTopology& out)
{
    buildHullRange(cfg, points, lo, hi, out, false);
}

// Flags points but leaves t untouched, so the caller must rebuild when changed comes back true.
void removeRedundantHullPoints(const hkHullTopology& t, hkArray<hkVector4>& points, int lo, int hi,
                               const hkHullBuildConfig& cfg, bool& changed)
{
    changed = false;
    if (!cfg.m_removeRedundantPoints) {
        return;
    }
    const int count = t.getNumHalfEdges();
    hkInplaceArray<uint8_t, 256> mark;
    mark.setSize(count);
    for (int i = 0; i < count; ++i) {
        mark[i] = 0;
    }
    // Edge pass: points on the line of a hull edge; only the outermost two stay.
    hkInplaceArray<int, 32> listed;
    for (int j = 0; j < count; ++j) {
        if (mark[j]) {
            continue;
        }
        const int tw = t.edge(j).m_twin;
        mark[j] = 1;
        if (tw < count) {
            mark[tw] = 1;
        }
        const int u = t.edge(j).m_vertex;
        const int v = tw < count ? t.edge(tw).m_vertex : u;
        if (u == v || points[u].v[3] != 0.0f || points[v].v[3] != 0.0f) {
            continue;
        }
        const hkVector4 d = sub3(points[v], points[u]);
        // Positions along the edge are dot products with d: u lies at 0 and v at R. For u =
        // (0,0,0) and v = (2,0,0), R is 4; a point at x = 1 gives 2 and is listed, while one at x
        // = 3 gives 6, becomes the new end and puts v on the list.
        float R = d.lengthSquared3();
        int start = u, end = v;
        float low = 1e-6f;
        listed.clear();
        for (int k = lo; k <= hi; ++k) {
            if (k == u || k == v || points[k].v[3] != 0.0f) {
                continue;
            }
            const hkVector4 pk = sub3(points[k], points[u]);
            hkVector4 x;
            x.setCross(d, pk);
            // The squared cross product is squared edge length times squared distance from the
            // line, so the tolerance tightens for longer edges: length 2 and distance 0.1 give
            // 0.04.
            if (x.lengthSquared3() < cfg.m_collinearTolerance) {
                const float D = d.dot3(pk);
                if (D < low) {
                    listed.pushBack(start);
                    start = k;
                    low = D;
                } else if (D > R) {
                    listed.pushBack(end);
                    end = k;
                    R = D;
                } else {
                    listed.pushBack(k);
                }
            }
        }
        for (int i = 0; i < listed.getSize(); ++i) {
            const int p = listed[i];
            if (p != start && p != end) {
                points[p].v[3] = 1.0f;
                changed = true;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        mark[i] = 0;
    }
    // Vertex pass: a point whose surrounding face normals all agree lies inside a flat region.
    if (hi - lo <= 2 || count <= 2) {
        return;
    }
    hkInplaceArray<hkVector4, 32> normals;
    for (int a = lo; a <= hi; ++a) {
        if (points[a].v[3] != 0.0f) {
            continue;
        }
        normals.clear();
        for (int j = 0; j < count; ++j) {
            if (mark[j] || t.edge(j).m_vertex != a) {
                continue;
            }
            mark[j] = 1;
            // Circles the vertex: next after the incoming half-edge leaves a, and its twin comes
            // back in across the neighbouring face. Marking the outgoing ones keeps a ring from
            // being walked twice, and guard bounds a ring that never closes.
            const int start = t.edge(j).m_twin;
            int h = start;
            for (int guard = 0; guard < count; ++guard) {
                const int nh = t.edge(h).m_next;
                mark[nh] = 1;
                const hkVector4& pa = points[a];
                const hkVector4 e1 = sub3(t.point(h), pa);
                const hkVector4 e2 = sub3(t.point(t.edge(nh).m_next), pa);
                normals.pushBack(unitCross(e1, e2));
                h = t.edge(nh).m_twin;
                if (h == start) {
                    break;
                }
            }
        }
        if (normals.getSize() == 0) {
            continue;
        }
        hkVector4 S(0, 0, 0, 0);
        for (int i = 0; i < normals.getSize(); ++i) {
            S.add4(normals[i]);
        }
        const float s2 = S.lengthSquared3();
        // Opposite normals, as on the two sides of a flat hull, cancel to a sum near zero, and the
        // point stays.
        if (s2 > cfg.m_flatVertexTolerance) {
            S.mul4(1.0f / hkMath::sqrt(s2));
            bool flat = true;
            for (int i = 0; i < normals.getSize() && flat; ++i) {
                // With a tolerance of 0.01, two faces at right angles each give about 0.707
                // against the mean, below 0.99, so the point is kept. A zero normal gives 0 and
                // also keeps it for tolerances below 1.
                flat = normals[i].dot3(S) >= 1.0f - cfg.m_flatVertexTolerance;
            }
            if (flat) {
                points[a].v[3] = 1.0f;
                changed = true;
            }
        }
    }
}
