#include "physics/collide/util/hkHullPlanes.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "physics/base/math/hkMath.h"
#include "physics/collide/util/hkHullPointUtil.h"

namespace {
hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    return hkVector4(a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], 0.0f);
}
hkVector4 cross3(const hkVector4& a, const hkVector4& b)
{
    hkVector4 c;
    c.setCross(a, b);
    c.v[3] = 0.0f;
    return c;
}
hkVector4 unit3(const hkVector4& v)
{
    const float l2 = v.lengthSquared3();
    if (!(l2 > 0.0f)) {
        return hkVector4(0, 0, 0, 0);
    }
    const float s = 1.0f / hkMath::sqrt(l2);
    return hkVector4(v.v[0] * s, v.v[1] * s, v.v[2] * s, 0.0f);
}
hkVector4 planeThrough(const hkVector4& n, const hkVector4& p)
{
    return hkVector4(n.v[0], n.v[1], n.v[2], -n.dot3(p));
}
hkVector4 neg4(const hkVector4& v)
{
    return hkVector4(-v.v[0], -v.v[1], -v.v[2], -v.v[3]);
}

void sortFaceCorners(const hkHullTopology& t, hkHullFace& f)
{
    auto cas = [&](int a, int b) {
        if (t.edge(f.m_corners[a]).m_vertex > t.edge(f.m_corners[b]).m_vertex) {
            const int x = f.m_corners[a];
            f.m_corners[a] = f.m_corners[b];
            f.m_corners[b] = x;
        }
    };
    cas(0, 1);
    cas(1, 2);
    cas(0, 1);
}

bool isFoldEdge(const hkHullTopology& t, int p1, int q1, int p2, int q2)
{
    auto start = [&](int x) { return int(t.edge(x).m_vertex); };
    auto end = [&](int x) { return int(t.edge(t.edge(x).m_twin).m_vertex); };
    auto pairOk = [&](int p, int q) { return p != q && start(p) == start(q) && end(p) != end(q); };
    if (!pairOk(p1, q1) || !pairOk(p2, q2)) {
        return false;
    }
    auto opposite = [&](int x, int y) { return end(x) == start(y) && end(y) == start(x); };
    // The edge lies on the rim when the face's half-edge along it is twinned with the mirror
    // face's half-edge along it (the two sides of the flat hull meet there); inside the polygon
    // its twin belongs to a neighbour on the same side.
    auto check = [&](int q) {
        if (opposite(p1, q)) {
            return int(t.edge(p1).m_twin) == q;
        }
        if (opposite(p2, q)) {
            return int(t.edge(p2).m_twin) == q;
        }
        return true;
    };
    return check(q2) && check(q1);
}

void addEdgePlane(const hkVector4& dir, const hkVector4& a, const hkVector4& b, const hkVector4& t,
                  hkArray<hkVector4>& planes)
{
    hkVector4 n = cross3(dir, sub3(a, b));
    if (n.dot3(sub3(t, b)) > 1e-6f) {
        n.setNeg4(n);
        n.v[3] = 0.0f;
    }
    if (n.lengthSquared3() <= 0.0001f) {
        return;
    }
    planes.pushBack(planeThrough(unit3(n), a));
}

// Sorts the planes by normal and merges planes whose normals agree within the weld tolerance
// (the faces of one side of the hull).
void sortAndWeld(const hkHullBuildConfig& cfg, hkArray<hkVector4>& planes)
{
    sortPointsXyz(planes.begin(), planes.getSize());
    int count;
    weldSortedPoints(cfg.m_planeWeldTolerance, planes, count);
}
} // namespace

float planarPseudoAngle(float cosine, float sine)
{
    if (cosine < 0.0f) {
        return 2.0f - sine;
    }
    if (sine > 0.0f) {
        return sine;
    }
    return 4.0f - sine;
}

void extractHullPlanes(bool& result, const hkHullBuildConfig& cfg, const hkHullTopology& t,
                       const hkArray<hkVector4>& vertices, hkVector4& flatPlane, bool& flat,
                       hkArray<hkVector4>& planes, hkArray<hkHullFace>& faces)
{
    const int count = t.getNumHalfEdges();
    // 1. one plane per triangle (each face once, from its lowest half-edge)
    for (int i = 0; i < count; ++i) {
        const int j = t.edge(i).m_next;
        const int k = t.edge(j).m_next;
        if (!(i < j && i < k)) {
            continue;
        }
        const hkVector4& a = t.point(i);
        const hkVector4& b = t.point(j);
        const hkVector4& c = t.point(k);
        hkVector4 n = cross3(unit3(sub3(a, b)), unit3(sub3(c, b)));
        if (n.lengthSquared3() < cfg.m_collinearTolerance) {
            continue;
        }
        n = unit3(n);
        const hkVector4 plane = planeThrough(n, a);
        planes.pushBack(plane);
        hkHullFace f;
        f.m_plane = plane;
        f.m_corners[0] = i;
        f.m_corners[1] = j;
        f.m_corners[2] = k;
        sortFaceCorners(t, f);
        faces.pushBack(f);
    }
    // 2. flat hulls: mirror faces, side planes along the rim
    flat = false;
    const auto mirrored = [&](int i, int j) {
        flat = true;
        static const int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
        const hkVector4 dir = neg4(faces[j].m_plane);
        for (const auto& pr : pairs) {
            const int* ci = faces[i].m_corners;
            const int* cj = faces[j].m_corners;
            if (isFoldEdge(t, ci[pr[0]], cj[pr[0]], ci[pr[1]], cj[pr[1]])) {
                hkVector4 d3 = dir;
                d3.v[3] = 0.0f;
                addEdgePlane(d3, t.point(ci[pr[0]]), t.point(ci[pr[1]]), t.point(ci[pr[2]]), planes);
            }
        }
    };
    // Every pair of faces whose planes (normal and distance) nearly cancel: four partners at a
    // time, each lane the scalar sum and squared length in the scalar order, the pairs found
    // handled in the scalar order.
    const int numFaces = faces.getSize();
    const float opposite = cfg.m_oppositeFaceTolerance;
    const bool byPartners = numFaces > 64 && opposite > 0.0f && opposite < 1e-2f;
    if (byPartners) {
        // With many faces only the partners whose components along one axis nearly cancel are
        // compared: a pair is found only when the rounded square of its sum along that axis lies
        // below the tolerance (the other squares only add to it), so |x_i + x_j| (for the x axis)
        // lies below twice the tolerance's root. The faces sorted by that component give those
        // partners; each is compared with the scalar sum, in the order of j for each i, as the
        // walk over every pair compares and handles them. Any axis gives the same pairs, and the
        // search takes another where x leaves many to compare (a flat part's faces all share
        // one x near 0 and would each be compared with every other; along its normal no two
        // nearly cancel).
        const double reach = 2.0 * std::sqrt(double(opposite));
        // the faces sorted by their component along axis
        auto sortAlong = [&](int axis, std::vector<std::pair<float, int>>& list) {
            list.clear();
            list.reserve(size_t(numFaces));
            for (int j = 0; j < numFaces; ++j) {
                const float x = faces[j].m_plane.v[axis];
                if (std::isfinite(x)) {
                    list.push_back({x, j});
                }
            }
            std::sort(list.begin(), list.end());
        };
        // how many partners the faces of a sorted list would compare in all (as the values
        // ascend, the window of their partners descends)
        auto comparedAlong = [&](const std::vector<std::pair<float, int>>& list) {
            int64_t compared = 0;
            size_t lo = list.size(), hi = list.size();
            for (const auto& e : list) {
                const double centre = -double(e.first);
                while (hi > 0 && double(list[hi - 1].first) > centre + reach) {
                    --hi;
                }
                while (lo > 0 && double(list[lo - 1].first) >= centre - reach) {
                    --lo;
                }
                compared += int64_t(hi) - int64_t(lo);
            }
            return compared;
        };
        // The search starts along x; once its faces have compared more than two partners a
        // face (a large flat part), the faces left are searched along the axis that leaves the
        // fewest (each face's pairs are the same along any axis, so the switch changes none).
        int axis = 0;
        std::vector<std::pair<float, int>> byAxis;
        sortAlong(0, byAxis);
        int64_t scanned = 0;
        bool reconsidered = false;
        auto reconsider = [&]() {
            reconsidered = true;
            int64_t fewest = comparedAlong(byAxis);
            std::vector<std::pair<float, int>> other;
            for (int k = 1; k < 3; ++k) {
                sortAlong(k, other);
                const int64_t compared = comparedAlong(other);
                if (compared < fewest) {
                    fewest = compared;
                    axis = k;
                    byAxis.swap(other);
                }
            }
        };
        std::vector<int> partners;
        std::vector<uint64_t> listed; // a bit per face, taken when a face has many partners
        for (int i = 0; i < numFaces; ++i) {
            const hkVector4& pi = faces[i].m_plane;
            if (!std::isfinite(pi.v[axis])) {
                continue; // its sums are not finite: no partner is found
            }
            const double centre = -double(pi.v[axis]);
            auto first = std::lower_bound(byAxis.begin(), byAxis.end(), centre - reach,
                                          [](const std::pair<float, int>& e, double v) { return double(e.first) < v; });
            partners.clear();
            auto e = first;
            for (; e != byAxis.end() && double(e->first) <= centre + reach; ++e) {
                if (e->second > i) {
                    partners.push_back(e->second);
                }
            }
            scanned += e - first;
            if (__builtin_expect(scanned > 2 * int64_t(numFaces), 0) && !reconsidered) {
                reconsider();
            }
            if (partners.size() > 32) {
                // many faces with like x (the faces of a flat part, all with x near 0): put in
                // order by a bit per face instead of a sort (each face is listed once)
                if (listed.empty()) {
                    listed.assign((size_t(numFaces) + 63) >> 6, 0);
                }
                for (const int j : partners) {
                    listed[size_t(j) >> 6] |= uint64_t(1) << (j & 63);
                }
                partners.clear();
                for (size_t w = size_t(i + 1) >> 6; w < listed.size(); ++w) {
                    for (uint64_t bits = listed[w]; bits != 0; bits &= bits - 1) {
                        partners.push_back(int(w << 6) + __builtin_ctzll(bits));
                    }
                    listed[w] = 0;
                }
            } else {
                std::sort(partners.begin(), partners.end());
            }
            for (const int j : partners) {
                hkVector4 sum;
                sum.setAdd4(pi, faces[j].m_plane);
                if (sum.lengthSquared4() < opposite) {
                    mirrored(i, j);
                }
            }
        }
    }
    const __m128 tolerance = _mm_set1_ps(cfg.m_oppositeFaceTolerance);
    for (int i = 0; !byPartners && i < numFaces; ++i) {
        const hkVector4& pi = faces[i].m_plane;
        const __m128 px = _mm_set1_ps(pi.v[0]), py = _mm_set1_ps(pi.v[1]);
        const __m128 pz = _mm_set1_ps(pi.v[2]), pw = _mm_set1_ps(pi.v[3]);
        int j = i + 1;
        for (; j + 4 <= numFaces; j += 4) {
            __m128 x = _mm_loadu_ps(faces[j].m_plane.v);
            __m128 y = _mm_loadu_ps(faces[j + 1].m_plane.v);
            __m128 z = _mm_loadu_ps(faces[j + 2].m_plane.v);
            __m128 w = _mm_loadu_ps(faces[j + 3].m_plane.v);
            _MM_TRANSPOSE4_PS(x, y, z, w);
            x = _mm_add_ps(px, x);
            y = _mm_add_ps(py, y);
            z = _mm_add_ps(pz, z);
            w = _mm_add_ps(pw, w);
            const __m128 l2 = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)), _mm_mul_ps(w, w));
            for (unsigned found = unsigned(_mm_movemask_ps(_mm_cmplt_ps(l2, tolerance))); found != 0;
                 found &= found - 1) {
                mirrored(i, j + __builtin_ctz(found));
            }
        }
        for (; j < numFaces; ++j) {
            hkVector4 s;
            s.setAdd4(pi, faces[j].m_plane);
            if (s.lengthSquared4() < cfg.m_oppositeFaceTolerance) {
                mirrored(i, j);
            }
        }
    }
    // 3. the plane of a flat hull
    if (flat && vertices.getSize() >= 3) {
        const hkVector4 n = unit3(cross3(sub3(vertices[0], vertices[1]), sub3(vertices[0], vertices[2])));
        flatPlane = planeThrough(n, vertices[0]);
    }
    // 4.
    sortAndWeld(cfg, planes);
    // 5. a point or a segment: a zero-size box or four zero-width sides and two caps
    if (planes.getSize() < 2 && count > 0) {
        const hkVector4 P0 = t.point(0);
        hkVector4 P1;
        if (count == 1) {
            P1 = hkVector4(P0.v[0] + 1.0f, P0.v[1], P0.v[2], P0.v[3]);
        } else {
            P1 = t.point(t.edge(0).m_twin);
        }
        hkVector4 d;
        d.setSub4(P0, P1);
        const hkVector4 axes[3] = {hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(0, 0, 1)};
        int axis = 0;
        float best = 3.40282e38f;
        for (int k = 0; k < 3; ++k) {
            const float v = std::fabs(d.dot3(axes[k]));
            if (v < best) {
                best = v;
                axis = k;
            }
        }
        const hkVector4 q0 = unit3(cross3(d, axes[axis]));
        const hkVector4 q1 = unit3(cross3(d, q0));
        const hkVector4 q4 = unit3(d);
        planes.pushBack(planeThrough(q0, P0));
        planes.pushBack(planeThrough(q1, P0));
        hkVector4 m;
        m.setNeg4(q0);
        planes.pushBack(planeThrough(m, P0));
        m.setNeg4(q1);
        planes.pushBack(planeThrough(m, P0));
        planes.pushBack(planeThrough(q4, P0));
        m.setNeg4(q4);
        planes.pushBack(planeThrough(m, count == 1 ? P0 : P1));
    }
    // 6. robust flat hulls: the outline from the planar wrap
    if (flat && cfg.m_robustMode) {
        planes.clear();
        hkInplaceArray<hkVector4, 64> polygon;
        wrapPlanarPoints(flatPlane, vertices.begin(), vertices.getSize(), polygon, planes);
    }
    // 7.
    sortAndWeld(cfg, planes);
    result = true;
}

void wrapPlanarPoints(const hkVector4& plane, const hkVector4* points, int count, hkArray<hkVector4>& polygon,
                      hkArray<hkVector4>& planes)
{
    planes.clear();
    planes.pushBack(plane);
    planes.pushBack(neg4(plane));
    if (count <= 0) {
        return;
    }
    hkVector4 u;
    if (std::fabs(1.0f - std::fabs(plane.v[2])) >= 1e-6f) {
        u.set(plane.v[1], -plane.v[0], 0.0f, 0.0f);
    } else {
        u.set(0.0f, -plane.v[2], plane.v[1], 0.0f);
    }
    int s = 0;
    float best = u.dot3(points[0]);
    for (int i = 1; i < count; ++i) {
        const float d = u.dot3(points[i]);
        if (d > best) {
            best = d;
            s = i;
        }
    }
    polygon.pushBack(points[s]);
    hkVector4 n3 = plane;
    n3.v[3] = 0.0f;
    // The wrap turns from the start point towards u x n, so that every later point of the
    // outline keeps every point on its inner side. The turn of each candidate is decided in
    // double precision over in-plane coordinates: a pseudo-angle in float can pick a point that
    // leaves a true corner outside (two nearly parallel edges).
    const hkVector4 v = unit3(cross3(u, n3));
    const hkVector4 uu = unit3(u);
    std::vector<double> px, py;
    px.resize(size_t(count));
    py.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        px[size_t(i)] = double(uu.v[0]) * points[i].v[0] + double(uu.v[1]) * points[i].v[1] +
                        double(uu.v[2]) * points[i].v[2];
        py[size_t(i)] = double(v.v[0]) * points[i].v[0] + double(v.v[1]) * points[i].v[1] +
                        double(v.v[2]) * points[i].v[2];
    }
    // scale of the in-plane coordinates: turns below the rounding of float input count as none
    double extent = 0.0;
    for (int i = 0; i < count; ++i) {
        extent = std::max({extent, std::fabs(px[size_t(i)]), std::fabs(py[size_t(i)])});
    }
    const double flatTurn = 1e-12 * extent * extent;
    auto cross = [&](int o, int a, int b) {
        return (px[size_t(a)] - px[size_t(o)]) * (py[size_t(b)] - py[size_t(o)]) -
               (py[size_t(a)] - py[size_t(o)]) * (px[size_t(b)] - px[size_t(o)]);
    };
    auto distance2 = [&](int a, int b) {
        const double dx = px[size_t(a)] - px[size_t(b)], dy = py[size_t(a)] - py[size_t(b)];
        return dx * dx + dy * dy;
    };
    auto nextAfter = [&](int cur) {
        int next = -1;
        for (int j = 0; j < count; ++j) {
            if (distance2(j, cur) == 0.0) {
                continue; // a copy of the current point has no direction
            }
            if (next < 0) {
                next = j;
                continue;
            }
            // j replaces next when it lies to the right of cur->next (the outline turns left), or
            // on that line, ahead and farther
            const double turn = cross(cur, next, j);
            const double ahead = (px[size_t(j)] - px[size_t(cur)]) * (px[size_t(next)] - px[size_t(cur)]) +
                                 (py[size_t(j)] - py[size_t(cur)]) * (py[size_t(next)] - py[size_t(cur)]);
            if (turn < -flatTurn || (turn <= flatTurn && ahead > 0.0 && distance2(j, cur) > distance2(next, cur))) {
                next = j;
            }
        }
        return next;
    };
    hkInplaceArray<uint8_t, 256> used;
    used.setSize(count);
    for (int i = 0; i < count; ++i) {
        used[i] = 0;
    }
    used[s] = 1;
    int cur = s;
    int prev = s;
    int second = -1;
    int next = s;
    for (int guard = 0; guard <= count; ++guard) {
        next = nextAfter(cur);
        if (next < 0) {
            break;
        }
        if (second < 0) {
            second = next;
        }
        if (cur != s) {
            const hkVector4 a = sub3(points[cur], points[prev]);
            const hkVector4 b = sub3(points[cur], points[next]);
            const hkVector4 m = prev == next ? n3 : cross3(a, b);
            hkVector4 p = cross3(a, m);
            if (!(b.dot3(p) >= 1e-6f)) {
                p.setNeg4(p);
                p.v[3] = 0.0f;
            }
            p = unit3(p);
            planes.pushBack(planeThrough(p, points[cur]));
        }
        if (used[next]) {
            break;
        }
        used[next] = 1;
        polygon.pushBack(points[next]);
        prev = cur;
        cur = next;
    }
    if (next >= 0 && second >= 0) {
        hkVector4 p = cross3(sub3(points[next], points[cur]), planes[0]);
        if (!(sub3(points[next], points[second]).dot3(p) >= 1e-6f)) {
            p.setNeg4(p);
            p.v[3] = 0.0f;
        }
        p = unit3(p);
        planes.pushBack(planeThrough(p, points[next]));
    }
}
