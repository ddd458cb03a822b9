#include "physics/collide/util/hkHullValidation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "physics/collide/util/hkHullBoundColumns.h"
#include "physics/collide/util/hkHullPointUtil.h"

namespace {
int vertexOf(const hkHullTopology& t, const hkHullFace& f, int k)
{
    return t.edge(f.m_corners[k]).m_vertex;
}

// Counts of keys in a table of open addressing, sized once for a known number of keys: a slot
// whose count is zero is free, and a key's slots follow from its hash in a bounded probe.
template <class Key> class KeyCounts {
public:
    explicit KeyCounts(size_t keys)
    {
        size_t size = 16;
        while (size < keys * 2) {
            size *= 2;
        }
        m_mask = size - 1;
        m_keys.resize(size);
        m_counts.assign(size, 0);
    }
    // Adds one to the key's count and answers the count it now has.
    uint32_t add(Key key)
    {
        const size_t slot = slotOf(key);
        m_keys[slot] = key;
        return ++m_counts[slot];
    }
    uint32_t count(Key key) const { return m_counts[slotOf(key)]; }

private:
    // The key's slot, or the free slot where it would go.
    size_t slotOf(Key key) const
    {
        size_t slot = size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
        while (m_counts[slot] != 0 && m_keys[slot] != key) {
            slot = (slot + 1) & m_mask;
        }
        return slot;
    }

    size_t m_mask = 0;
    std::vector<Key> m_keys;
    std::vector<uint32_t> m_counts;
};

// The face check of validateFaces by counting instead of comparing every pair of faces. It
// applies when no face repeats a vertex and (for a solid) no two faces list the same vertices in
// the same order: each of a face's three edges (corner pairs 01, 02, 12 in that order) is then
// found in another face's ordered corner pairs at most once per face, and the pairwise check
// comes down to how many other faces hold it: exactly one for a solid, at least one for a flat
// hull. Answers false in applies when the pairwise check must run.
bool validateFacesByCount(bool& applies, bool ok, const hkHullTopology& t, const hkArray<hkHullFace>& faces,
                          bool solid)
{
    const int n = faces.getSize();
    std::vector<uint32_t> pairs;
    std::vector<uint64_t> triples;
    pairs.reserve(size_t(n) * 3);
    triples.reserve(size_t(n));
    applies = true;
    for (int i = 0; i < n && applies; ++i) {
        const uint32_t a = uint32_t(vertexOf(t, faces[i], 0)), b = uint32_t(vertexOf(t, faces[i], 1)),
                       c = uint32_t(vertexOf(t, faces[i], 2));
        applies = a != b && a != c && b != c;
        pairs.push_back(a << 16 | b);
        pairs.push_back(a << 16 | c);
        pairs.push_back(b << 16 | c);
        triples.push_back(uint64_t(a) << 32 | uint64_t(b) << 16 | c);
    }
    if (!applies) {
        return false;
    }
    if (solid) {
        // Every ordered triple once: no two faces list the same vertices in the same order.
        KeyCounts<uint64_t> seen(triples.size());
        for (size_t k = 0; k < triples.size() && applies; ++k) {
            applies = seen.add(triples[k]) == 1;
        }
        if (!applies) {
            return false;
        }
    }
    KeyCounts<uint32_t> counts(pairs.size());
    for (const uint32_t p : pairs) {
        counts.add(p);
    }
    for (size_t k = 0; k < pairs.size() && ok; ++k) {
        const long others = long(counts.count(pairs[k])) - 1;
        ok = solid ? others == 1 : others >= 1;
    }
    return ok;
}

bool validateFaces(bool ok, const hkHullTopology& t, const hkArray<hkHullFace>& faces, bool solid)
{
    bool applies = false;
    const bool counted = validateFacesByCount(applies, ok, t, faces, solid);
    if (applies) {
        return counted;
    }
    for (int i = 0; i < faces.getSize(); ++i) {
        if (solid) {
            const int mid = vertexOf(t, faces[i], 1);
            ok = ok && mid != vertexOf(t, faces[i], 0) && mid != vertexOf(t, faces[i], 2);
        }
        bool e01 = false, e02 = false, e12 = false;
        for (int j = 0; j < faces.getSize() && (ok || !solid); ++j) {
            if (j == i) {
                continue;
            }
            if (solid) {
                bool same = true;
                for (int k = 0; k < 3; ++k) {
                    same = same && vertexOf(t, faces[i], k) == vertexOf(t, faces[j], k);
                }
                if (same) {
                    bool close = true;
                    for (int k = 0; k < 4; ++k) {
                        close = close && std::fabs(faces[i].m_plane.v[k] - faces[j].m_plane.v[k]) <= 0.001f;
                    }
                    if (close) {
                        ok = false;
                    }
                }
                bool shared = true;
                shareEdges(shared, t, faces[i], faces[j], e01, e02, e12);
                ok = ok && shared;
            } else {
                bool unused = true;
                shareEdges(unused, t, faces[i], faces[j], e01, e02, e12);
            }
        }
        ok = ok && e01 && e02 && e12;
    }
    return ok;
}
// Whether a point (x, y, z in every lane) lies below the limit for each of a group's four planes:
// its normals' x, y and z in four lanes each, then their offsets, each lane's n.p + w formed as the
// plane's own dot3 and sum do.
inline bool groupPasses(const float* n, __m128 x, __m128 y, __m128 z, __m128 limit)
{
    const __m128 d = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(n), x), _mm_mul_ps(_mm_loadu_ps(n + 4), y)),
                   _mm_mul_ps(_mm_loadu_ps(n + 8), z)),
        _mm_loadu_ps(n + 12));
    return _mm_movemask_ps(_mm_cmplt_ps(d, limit)) == 0xF;
}

} // namespace

bool& pointsInsidePlanes(bool& ok, const hkArray<hkVector4>& points, const hkArray<hkVector4>& vertices,
                         const hkArray<hkVector4>& planes, float tolerance)
{
    ok = true;
    if (planes.getSize() == 0) {
        return ok;
    }
    // A point that lies, by more than the rounding of the float test, inside the ball about the
    // vertices' centroid that touches no plane passes every plane: only the points outside that
    // ball are tested plane by plane. The ball and the rounding bound are worked out in double.
    double cx = 0, cy = 0, cz = 0, reach = 0;
    for (const hkVector4& v : vertices) {
        cx += v.v[0];
        cy += v.v[1];
        cz += v.v[2];
    }
    if (vertices.getSize() > 0) {
        const double k = 1.0 / double(vertices.getSize());
        cx *= k;
        cy *= k;
        cz *= k;
    }
    auto widen = [&reach](const hkArray<hkVector4>& a) {
        for (const hkVector4& v : a) {
            reach = std::max({reach, std::fabs(double(v.v[0])), std::fabs(double(v.v[1])), std::fabs(double(v.v[2]))});
        }
    };
    widen(points);
    widen(vertices);
    double innerRadius = 1e300;
    for (const hkVector4& pl : planes) {
        const double nx = pl.v[0], ny = pl.v[1], nz = pl.v[2], w = pl.v[3];
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // the float sum n·p + w is off by at most a few roundings of its terms' magnitudes
        const double rounding = 8.0 * double(FLT_EPSILON) * ((std::fabs(nx) + std::fabs(ny) + std::fabs(nz)) * reach + std::fabs(w));
        const double inward = -(nx * cx + ny * cy + nz * cz + w) - rounding;
        innerRadius = length > 0.0 ? std::min(innerRadius, inward / length) : -1.0;
    }
    innerRadius *= 1.0 - 1e-12;
    const double innerSq = innerRadius > 0.0 && std::isfinite(innerRadius) ? innerRadius * innerRadius : -1.0;
    // The planes in cells of like normals (the cube face and the cell of a 3 x 3 grid on it that
    // the normal points through), each cell's planes four to a vector (x, y, z, w of four planes
    // in four vectors), its last group padded with copies of its last plane. Each lane forms
    // n.p + w as the plane's own dot3 and sum do, so a point passes a group exactly when it
    // passes each of its planes.
    //
    // A cell has a unit direction u, a radius r no smaller than any member's |n - u|, the
    // largest E = n.c + w of its members and the largest rounding bound R of their float sums.
    // For q = p - c every member has n.p + w = n.q + E_n <= u.q + r |q| + E; a cell whose bound
    // plus R lies below the tolerance by far more than the double rounding of the bound passes
    // as a whole, and the others are tested group by group. The answer is the same: a point
    // fails exactly when one of its plane tests fails.
    constexpr int kGrid = 3;
    constexpr int kCells = 6 * kGrid * kGrid;
    auto cellOf = [](const hkVector4& pl) { return hkHullNormalCell(pl.v[0], pl.v[1], pl.v[2], kGrid); };
    struct Cell {
        double ux, uy, uz;
        double r;
        double top; // largest E + R of the members
        int count;
        int firstGroup, numGroups;
    };
    const int numPlanes = planes.getSize();
    // with few planes the cells cost more than the tests they save: the planes are then tested
    // in one list
    if (numPlanes < 512) {
        // The planes four to a vector (x, y, z, w of four planes in four vectors); the last
        // group is padded with copies of the last plane. Each lane forms n.p + w as the plane's
        // own dot3 and sum do, so a point passes a group exactly when it passes each of its planes.
        const int numGroups = (numPlanes + 3) / 4;
        hkInplaceArray<float, 256> groups;
        groups.setSize(numGroups * 16);
        for (int g = 0; g < numGroups; ++g) {
            const hkVector4* q[4];
            for (int j = 0; j < 4; ++j) {
                q[j] = &planes[std::min(4 * g + j, numPlanes - 1)];
            }
            for (int c = 0; c < 4; ++c) {
                for (int j = 0; j < 4; ++j) {
                    groups[16 * g + 4 * c + j] = q[j]->v[c];
                }
            }
        }
        const __m128 limit = _mm_set1_ps(tolerance);
        auto testAll = [&](const hkArray<hkVector4>& a) {
            for (int i = 0; i < a.getSize() && ok; ++i) {
                const double dx = a[i].v[0] - cx, dy = a[i].v[1] - cy, dz = a[i].v[2] - cz;
                if (dx * dx + dy * dy + dz * dz < innerSq) {
                    continue;
                }
                const __m128 x = _mm_set1_ps(a[i].v[0]), y = _mm_set1_ps(a[i].v[1]), z = _mm_set1_ps(a[i].v[2]);
                for (int g = 0; g < numGroups && ok; ++g) {
                    const float* n = &groups[16 * g];
                    ok = groupPasses(n, x, y, z, limit);
                }
            }
        };
        testAll(points);
        testAll(vertices);
        return ok;
    }
    Cell cells[kCells];
    for (Cell& c : cells) {
        c = Cell{0, 0, 0, 0.0, -1e300, 0, 0, 0};
    }
    hkInplaceArray<int, 128> cellOfPlane;
    cellOfPlane.setSize(numPlanes);
    for (int k = 0; k < numPlanes; ++k) {
        const hkVector4& pl = planes[k];
        Cell& c = cells[cellOf(pl)];
        cellOfPlane[k] = int(&c - cells);
        c.ux += pl.v[0];
        c.uy += pl.v[1];
        c.uz += pl.v[2];
        ++c.count;
    }
    int numGroups = 0;
    for (Cell& c : cells) {
        const double l = std::sqrt(c.ux * c.ux + c.uy * c.uy + c.uz * c.uz);
        if (l > 0.0) {
            c.ux /= l;
            c.uy /= l;
            c.uz /= l;
        } else {
            c.ux = c.uy = c.uz = 0.0;
        }
        c.firstGroup = numGroups;
        c.numGroups = (c.count + 3) / 4;
        numGroups += c.numGroups;
        c.count = 0;
    }
    hkInplaceArray<float, 256> groups;
    groups.setSize(numGroups * 16);
    hkInplaceArray<int, 128> lastOfCell;
    lastOfCell.setSize(kCells);
    for (int k = 0; k < numPlanes; ++k) {
        const hkVector4& pl = planes[k];
        Cell& c = cells[cellOfPlane[k]];
        const double nx = pl.v[0], ny = pl.v[1], nz = pl.v[2], w = pl.v[3];
        const double dx = nx - c.ux, dy = ny - c.uy, dz = nz - c.uz;
        c.r = std::max(c.r, std::sqrt(dx * dx + dy * dy + dz * dz));
        const double rounding = 8.0 * double(FLT_EPSILON) * ((std::fabs(nx) + std::fabs(ny) + std::fabs(nz)) * reach + std::fabs(w));
        const double top = nx * cx + ny * cy + nz * cz + w + rounding;
        // a plane that is not finite (or a bound that is not) leaves its cell to the tests
        c.top = std::isfinite(top) && std::isfinite(c.r) ? std::max(c.top, top) : HUGE_VAL;
        const int slot = c.count++;
        float* g = &groups[16 * (c.firstGroup + slot / 4)];
        for (int comp = 0; comp < 4; ++comp) {
            g[4 * comp + slot % 4] = pl.v[comp];
        }
        lastOfCell[cellOfPlane[k]] = k;
    }
    int active[kCells];
    int numActive = 0;
    for (int ci = 0; ci < kCells; ++ci) {
        Cell& c = cells[ci];
        if (c.count == 0) {
            continue;
        }
        const hkVector4& last = planes[lastOfCell[ci]];
        for (int slot = c.count; slot < 4 * c.numGroups; ++slot) {
            float* g = &groups[16 * (c.firstGroup + slot / 4)];
            for (int comp = 0; comp < 4; ++comp) {
                g[4 * comp + slot % 4] = last.v[comp];
            }
        }
        // the bound's own double rounding is far below this margin
        c.top += 1e-9 * (reach + std::fabs(c.top) + 1.0);
        active[numActive++] = ci;
    }
    const double limitD = tolerance;
    const __m128 limit = _mm_set1_ps(tolerance);
    // The active cells' bounds as columns of two lanes (a last odd lane is never read): each
    // point's bounds are formed two cells at a time with the same products and sums in the same
    // order as one at a time, so a cell is tested exactly when it was.
    const int numPairs = (numActive + 1) / 2;
    hkHullBoundColumns<kCells> columns;
    columns.numPairs = numPairs;
    for (int k = 0; k < 2 * numPairs; ++k) {
        const Cell& c = cells[active[k < numActive ? k : 0]];
        columns.set(k, c.ux, c.uy, c.uz, c.r, c.top);
    }
    const uint64_t activeMask = numActive >= 64 ? ~uint64_t(0) : (uint64_t(1) << numActive) - 1;
    const __m128d limit2 = _mm_set1_pd(limitD);
    auto testAll = [&](const hkArray<hkVector4>& a) {
        for (int i = 0; i < a.getSize() && ok; ++i) {
            const double dx = a[i].v[0] - cx, dy = a[i].v[1] - cy, dz = a[i].v[2] - cz;
            const double q2 = dx * dx + dy * dy + dz * dz;
            if (q2 < innerSq) {
                continue;
            }
            const double ql = std::sqrt(q2);
            const __m128 x = _mm_set1_ps(a[i].v[0]), y = _mm_set1_ps(a[i].v[1]), z = _mm_set1_ps(a[i].v[2]);
            const __m128d qx = _mm_set1_pd(dx), qy = _mm_set1_pd(dy), qz = _mm_set1_pd(dz), qq = _mm_set1_pd(ql);
            uint64_t open = columns.open(qx, qy, qz, qq, limit2) & activeMask;
            for (; open != 0 && ok; open &= open - 1) {
                const Cell& c = cells[active[__builtin_ctzll(open)]];
                for (int g = c.firstGroup; g < c.firstGroup + c.numGroups && ok; ++g) {
                    const float* n = &groups[16 * g];
                    ok = groupPasses(n, x, y, z, limit);
                }
            }
        }
    };
    testAll(points);
    testAll(vertices);
    return ok;
}

bool& shareEdges(bool& ok, const hkHullTopology& t, const hkHullFace& f, const hkHullFace& g, bool& edge01,
                 bool& edge02, bool& edge12)
{
    const int a = vertexOf(t, f, 0), b = vertexOf(t, f, 1), k = vertexOf(t, f, 2);
    const int d = vertexOf(t, g, 0), e = vertexOf(t, g, 1), h = vertexOf(t, g, 2);
    ok = true;
    auto hit = [&](bool& flag) {
        if (flag) {
            ok = false;
        }
        flag = true;
    };
    if (a == d) {
        if (b == e || b == h) {
            hit(edge01);
        }
        if (k == e || k == h) {
            hit(edge02);
        }
    }
    if (a == e) {
        if (b == h) {
            hit(edge01);
        }
        if (k == h) {
            hit(edge02);
        }
    }
    if ((b == d && (k == e || k == h)) || (b == e && k == h)) {
        hit(edge12);
    }
    return ok;
}

bool& validateHull(bool& valid, const hkHullBuildConfig& cfg, const hkVector4* points, int count,
                   const hkHullTopology& topology, hkArray<hkVector4>& vertices)
{
    hkArray<hkVector4> copy;
    copy.reserve(count);
    for (int i = 0; i < count; ++i) {
        copy.pushBack(points[i]);
    }
    hkVector4 extentV, centreV, extentP, centreP;
    if (cfg.m_normalizeInput) {
        normalizePoints(vertices, extentV, centreV);
        normalizePoints(copy, extentP, centreP);
    }
    valid = true;
    hkArray<hkVector4> planes;
    hkArray<hkHullFace> faces;
    hkVector4 flatPlane;
    bool flat = false;
    bool result;
    // The topology's indices name the caller's vertex array: read faces through it so the planes
    // are those of the (possibly normalised) vertices.
    hkHullTopology view;
    view.m_vertices = vertices.begin();
    copyHalfEdges(view, topology);
    extractHullPlanes(result, cfg, view, vertices, flatPlane, flat, planes, faces);
    bool ok;
    pointsInsidePlanes(ok, copy, vertices, planes, cfg.m_containmentTolerance);
    if (flat) {
        valid = validateFaces(ok, view, faces, false);
    } else {
        ok = validateFaces(ok, view, faces, true);
        if (vertices.getSize() > 2) {
            ok = ok && faces.getSize() + vertices.getSize() == topology.getNumHalfEdges() / 2 + 2;
        }
        valid = ok;
    }
    if (cfg.m_normalizeInput) {
        denormalizePoints(vertices, extentV, centreV);
    }
    return valid;
}

bool& validateTopology(bool& ok, const hkHullTopology& t)
{
    const int n = t.getNumHalfEdges();
    ok = true;
    for (int i = 0; i < n && ok; ++i) {
        const int tw = t.edge(i).m_twin;
        ok = tw < n && t.edge(tw).m_twin == i;
    }
    for (int i = 0; i < n && ok; ++i) {
        const int nx = t.edge(t.edge(i).m_twin).m_next;
        ok = nx < n && t.edge(nx).m_vertex == t.edge(i).m_vertex;
    }
    if (n > 2) {
        for (int i = 0; i < n && ok; ++i) {
            const int a = t.edge(i).m_next;
            const int b = a < n ? t.edge(a).m_next : n;
            ok = b < n && t.edge(b).m_next == i;
        }
    }
    if (!ok || n == 0) {
        return ok;
    }
    hkInplaceArray<uint8_t, 256> mark;
    mark.setSize(n);
    for (int i = 0; i < n; ++i) {
        mark[i] = 0;
    }
    hkInplaceArray<int, 1024> stack;
    stack.pushBack(0);
    while (stack.getSize() > 0) {
        const int q = stack.back();
        stack.popBack();
        int x = q;
        for (int guard = 0; guard < n; ++guard) {
            mark[x] = 1;
            x = t.edge(x).m_next;
            if (x == q) {
                break;
            }
        }
        x = q;
        for (int guard = 0; guard < n; ++guard) {
            const int tw = t.edge(x).m_twin;
            if (!mark[tw]) {
                stack.pushBack(tw);
            }
            x = t.edge(x).m_next;
            if (x == q) {
                break;
            }
        }
    }
    for (int i = 0; i < n && ok; ++i) {
        ok = mark[i] == 1;
    }
    return ok;
}
