#include "physics/collide/util/hkConvexHullBuilder.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/util/hkExactSum.h"
#include "physics/collide/util/hkHullBoundColumns.h"
#include "physics/collide/util/hkHullDivideAndConquer.h"
#include "physics/collide/util/hkHullMerge.h"
#include "physics/collide/util/hkHullPointUtil.h"
#include "physics/collide/util/hkHullValidation.h"
#include "physics/collide/util/hkPlanesToVertices.h"

int g_hullBuildRungs = 0;
bool g_hullExactRebuild = false;

namespace {
bool refuseUnreadable(const hkStridedVertices& points)
{
    if (points.isReadable()) {
        return false;
    }
    hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0072,
                    "Convex hull input refused: counts and strides must not be negative and at most 65535 points "
                    "are accepted",
                    __FILE__, __LINE__);
    return true;
}

bool validate(const hkHullBuildConfig& cfg, const hkVector4* points, int count, const hkHullTopology& t,
              hkArray<hkVector4>& vertices)
{
    bool valid;
    return validateHull(valid, cfg, points, count, t, vertices);
}

void buildHullFromStridedPoints(const hkStridedVertices& points, hkHullTopology& topology, hkHullGeometry& geometry,
                                int mode)
{
    const int n = points.m_numVertices;
    if (points.m_striding == 16 && (reinterpret_cast<uintptr_t>(points.m_vertices) & 15) == 0) {
        buildHullWithRetries(reinterpret_cast<const hkVector4*>(points.m_vertices), n, topology, geometry.m_vertices,
                             mode);
        return;
    }
    hkArray<hkVector4> copy;
    copy.setSize(n);
    const int stride = points.m_striding & ~3;
    const char* base = reinterpret_cast<const char*>(points.m_vertices);
    for (int i = 0; i < n; ++i) {
        float p[3];
        std::memcpy(p, base + size_t(i) * size_t(stride), sizeof(p));
        copy[i].set(p[0], p[1], p[2], 0.0f);
    }
    buildHullWithRetries(copy.begin(), n, topology, geometry.m_vertices, mode);
}
// ---- every extreme point a vertex ----------------------------------------------------------
//
// The tolerances of the construction and its check (welds, collinearity, 0.05 containment) can
// let a build pass that leaves a true corner of the cloud outside the hull. The result of the
// ladder is therefore measured against the welded points in double precision, and a hull that
// leaves one of them outside by more than float rounding is rebuilt exactly.

struct ExactPoint {
    double x, y, z;
};

ExactPoint exactSub(const ExactPoint& a, const ExactPoint& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
ExactPoint exactCross(const ExactPoint& a, const ExactPoint& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double exactDot(const ExactPoint& a, const ExactPoint& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double exactLength(const ExactPoint& a)
{
    return std::sqrt(exactDot(a, a));
}

struct ExactFace {
    int v[3];         // counter-clockwise seen from outside
    ExactPoint n;     // unit outward normal
    double d;         // n·p for the face's points
    bool alive;
};

ExactFace exactFace(const std::vector<ExactPoint>& p, int a, int b, int c)
{
    ExactFace f{{a, b, c}, exactCross(exactSub(p[size_t(b)], p[size_t(a)]), exactSub(p[size_t(c)], p[size_t(a)])), 0.0, true};
    const double l = exactLength(f.n);
    if (l > 0.0) {
        f.n = {f.n.x / l, f.n.y / l, f.n.z / l};
    }
    f.d = exactDot(f.n, p[size_t(a)]);
    return f;
}

// The largest coordinate magnitude of the points: the scale of every tolerance below.
double exactExtent(const std::vector<ExactPoint>& p)
{
    double e = 0.0;
    for (const ExactPoint& q : p) {
        e = std::max({e, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
    }
    return e;
}

// The faces of the triangles of the topology (each face once, outward as appendHullTriangles
// emits them).
std::vector<ExactFace> facesOfTopology(const hkHullTopology& t, const std::vector<ExactPoint>& vertices)
{
    std::vector<ExactFace> faces;
    for (int i = 0; i < t.getNumHalfEdges(); ++i) {
        const int j = t.edge(i).m_next;
        const int k = t.edge(j).m_next;
        if (i < j && i < k && t.edge(k).m_next == i) {
            faces.push_back(exactFace(vertices, t.edge(i).m_vertex, t.edge(k).m_vertex, t.edge(j).m_vertex));
        }
    }
    return faces;
}

// 48 terms are added to an exact orientation sum.
using ExactSum = hkExactSum<64>;

// The sign of (b - a) x (c - a) . (d - a) for points whose coordinates are floats, exact: which
// side of the plane through a, b, c the point d lies on (1 on the side the normal of the
// counter-clockwise a, b, c points to, 0 in the plane). The double evaluation decides whenever it
// lies beyond its rounding bound; near the plane the determinant is summed exactly from its 24
// products of three coordinates (a product of two floats is exact in double, and the third
// factor's product is split into its rounded value and exact error).
int exactOrientation(const ExactPoint& a, const ExactPoint& b, const ExactPoint& c, const ExactPoint& d)
{
    const ExactPoint u = exactSub(b, a), v = exactSub(c, a), w = exactSub(d, a);
    const double t0 = u.x * (v.y * w.z), t1 = u.x * (v.z * w.y);
    const double t2 = u.y * (v.z * w.x), t3 = u.y * (v.x * w.z);
    const double t4 = u.z * (v.x * w.y), t5 = u.z * (v.y * w.x);
    const double det = ((t0 - t1) + (t2 - t3)) + (t4 - t5);
    const double magnitude =
        ((std::fabs(t0) + std::fabs(t1)) + (std::fabs(t2) + std::fabs(t3))) + (std::fabs(t4) + std::fabs(t5));
    // the differences, products and sums round by a few units of 2^-53 of these magnitudes each
    const double bound = 1e-14 * magnitude;
    if (det > bound) {
        return 1;
    }
    if (det < -bound) {
        return -1;
    }
    if (!std::isfinite(det) || !std::isfinite(magnitude)) {
        return det > 0.0 ? 1 : (det < 0.0 ? -1 : 0);
    }
    // (b - a) x (c - a) . (d - a) is minus the determinant of the rows (p, 1) for p = a, b, c, d;
    // that determinant is the signed sum over the permutations of its columns, each product
    // taking the column of ones from one row and x, y, z in some order from the other three.
    const ExactPoint* rows[4] = {&a, &b, &c, &d};
    auto coordinate = [&](int row, int column) {
        const ExactPoint& q = *rows[row];
        return column == 0 ? q.x : (column == 1 ? q.y : q.z);
    };
    ExactSum sum;
    int perm[4] = {0, 1, 2, 3};
    do {
        // the permutation's sign by its inversions
        int inversions = 0;
        for (int i = 0; i < 4; ++i) {
            for (int j = i + 1; j < 4; ++j) {
                inversions += perm[i] > perm[j] ? 1 : 0;
            }
        }
        double factors[3];
        int k = 0;
        for (int row = 0; row < 4; ++row) {
            if (perm[row] != 3) {
                factors[k++] = coordinate(row, perm[row]);
            }
        }
        const double pair = factors[0] * factors[1]; // two floats: exact
        const double hi = pair * factors[2];
        const double lo = std::fma(pair, factors[2], -hi);
        // negated: the orientation is minus the determinant
        const double s = (inversions & 1) ? 1.0 : -1.0;
        sum.add(s * hi);
        sum.add(s * lo);
    } while (std::next_permutation(perm, perm + 4));
    return sum.sign();
}

// How a point of the incremental hull decides which faces it sees.
enum class Sight {
    // farther than eps outside the face's plane, measured from the face's double normal: points
    // a hair outside a face are taken as inside. Near coplanar runs these decisions can disagree
    // with one another (a point sees a face but not its nearly coplanar neighbour, and that one's
    // other neighbour again), and the faces then stop being a closed surface.
    Tolerant,
    // strictly outside the face's plane, decided exactly: every decision agrees with every other,
    // so the faces a point sees form one patch bounded by a single loop and the faces stay a
    // closed surface (a point in a face's plane, seeing none, is inside).
    Exact,
};

// Whether the faces form one closed surface: each directed edge is used once and its reverse
// once, and V - E + F = 2.
bool closedSurface(const std::vector<ExactFace>& faces)
{
    std::map<std::pair<int, int>, int> uses;
    std::vector<int> vertices;
    for (const ExactFace& f : faces) {
        for (int k = 0; k < 3; ++k) {
            ++uses[{f.v[k], f.v[(k + 1) % 3]}];
            vertices.push_back(f.v[k]);
        }
    }
    for (const auto& e : uses) {
        const auto reverse = uses.find({e.first.second, e.first.first});
        if (e.second != 1 || reverse == uses.end() || reverse->second != 1) {
            return false;
        }
    }
    std::sort(vertices.begin(), vertices.end());
    const long v = long(std::unique(vertices.begin(), vertices.end()) - vertices.begin());
    return v - long(uses.size() / 2) + long(faces.size()) == 2;
}

// Incremental hull of the points: the faces (counter-clockwise outward) or empty when the points
// span no volume (no point farther than flat from the plane of the first three).
std::vector<ExactFace> exactHull(const std::vector<ExactPoint>& p, double eps, double flat, Sight sight)
{
    const int n = int(p.size());
    std::vector<ExactFace> faces;
    if (n < 4) {
        return faces;
    }
    // a first tetrahedron from the farthest points
    int i1 = 0;
    for (int i = 1; i < n; ++i) {
        if (exactLength(exactSub(p[size_t(i)], p[0])) > exactLength(exactSub(p[size_t(i1)], p[0]))) {
            i1 = i;
        }
    }
    const ExactPoint axis = exactSub(p[size_t(i1)], p[0]);
    int i2 = -1;
    double best = 0.0;
    for (int i = 0; i < n; ++i) {
        const double a = exactLength(exactCross(axis, exactSub(p[size_t(i)], p[0])));
        if (a > best) {
            best = a;
            i2 = i;
        }
    }
    if (i2 < 0 || best <= eps * exactLength(axis)) {
        return faces;
    }
    const ExactFace base = exactFace(p, 0, i1, i2);
    int i3 = -1;
    best = 0.0;
    for (int i = 0; i < n; ++i) {
        const double h = std::fabs(exactDot(base.n, p[size_t(i)]) - base.d);
        if (h > best) {
            best = h;
            i3 = i;
        }
    }
    if (i3 < 0 || best <= flat) {
        return faces;
    }
    const bool below = exactDot(base.n, p[size_t(i3)]) - base.d < 0.0;
    if (below) {
        faces.push_back(exactFace(p, 0, i1, i2));
        faces.push_back(exactFace(p, 0, i2, i3));
        faces.push_back(exactFace(p, i2, i1, i3));
        faces.push_back(exactFace(p, i1, 0, i3));
    } else {
        faces.push_back(exactFace(p, 0, i2, i1));
        faces.push_back(exactFace(p, 0, i3, i2));
        faces.push_back(exactFace(p, i2, i3, i1));
        faces.push_back(exactFace(p, i1, i3, 0));
    }
    std::vector<std::pair<int, int>> horizon;
    std::map<std::pair<int, int>, int> visibleEdges;
    for (int q = 0; q < n; ++q) {
        if (q == 0 || q == i1 || q == i2 || q == i3) {
            continue;
        }
        visibleEdges.clear();
        bool sees = false;
        for (ExactFace& f : faces) {
            if (f.alive && (sight == Sight::Tolerant
                                ? exactDot(f.n, p[size_t(q)]) - f.d > eps
                                : exactOrientation(p[size_t(f.v[0])], p[size_t(f.v[1])], p[size_t(f.v[2])],
                                                   p[size_t(q)]) > 0)) {
                f.alive = false;
                sees = true;
                for (int k = 0; k < 3; ++k) {
                    visibleEdges[{f.v[k], f.v[(k + 1) % 3]}] = 1;
                }
            }
        }
        if (!sees) {
            continue;
        }
        // the horizon: edges of seen faces whose opposite edge belongs to no seen face
        horizon.clear();
        for (const auto& e : visibleEdges) {
            if (!visibleEdges.count({e.first.second, e.first.first})) {
                horizon.push_back(e.first);
            }
        }
        for (const auto& e : horizon) {
            faces.push_back(exactFace(p, e.first, e.second, q));
        }
        faces.erase(std::remove_if(faces.begin(), faces.end(), [](const ExactFace& f) { return !f.alive; }),
                    faces.end());
    }
    return faces;
}

// The corners of points lying in one plane (normal n), counter-clockwise about n, by gift wrap in
// double precision; collinear points between two corners are not corners.
std::vector<int> exactOutline(const std::vector<ExactPoint>& p, const ExactPoint& n, double eps)
{
    const int count = int(p.size());
    ExactPoint e1 = std::fabs(n.x) < 0.6 ? ExactPoint{1, 0, 0} : ExactPoint{0, 1, 0};
    e1 = exactCross(n, e1);
    const double l = exactLength(e1);
    e1 = {e1.x / l, e1.y / l, e1.z / l};
    const ExactPoint e2 = exactCross(n, e1);
    std::vector<double> x, y;
    for (const ExactPoint& q : p) {
        x.push_back(exactDot(q, e1));
        y.push_back(exactDot(q, e2));
    }
    int start = 0;
    for (int i = 1; i < count; ++i) {
        if (x[size_t(i)] > x[size_t(start)] || (x[size_t(i)] == x[size_t(start)] && y[size_t(i)] < y[size_t(start)])) {
            start = i;
        }
    }
    std::vector<int> corners;
    int cur = start;
    for (int guard = 0; guard <= count; ++guard) {
        corners.push_back(cur);
        int next = -1;
        for (int j = 0; j < count; ++j) {
            const double dx = x[size_t(j)] - x[size_t(cur)], dy = y[size_t(j)] - y[size_t(cur)];
            if (dx * dx + dy * dy <= 0.0) {
                continue;
            }
            if (next < 0) {
                next = j;
                continue;
            }
            const double nx = x[size_t(next)] - x[size_t(cur)], ny = y[size_t(next)] - y[size_t(cur)];
            const double turn = nx * dy - ny * dx;
            if (turn < -eps * std::sqrt(nx * nx + ny * ny) ||
                (turn <= eps * std::sqrt(nx * nx + ny * ny) && dx * nx + dy * ny > 0.0 &&
                 dx * dx + dy * dy > nx * nx + ny * ny)) {
                next = j;
            }
        }
        if (next < 0 || next == start) {
            break;
        }
        cur = next;
    }
    return corners;
}

// The half-edges of a double-sided polygon over the corners (counter-clockwise about its front
// normal, as out indices): a fan on the front and its mirror on the back. Diagonals pair within a
// side, rim edges with the other side.
void polygonTopology(const std::vector<int>& ring, hkHullTopology& topology)
{
    topology.m_halfEdges.clear();
    std::map<std::pair<int, int>, int> side[2];
    const int m = int(ring.size());
    for (int back = 0; back < 2; ++back) {
        for (int i = 1; i + 1 < m; ++i) {
            // a counter-clockwise triangle (a, b, c) of its side keeps the cycle a -> c -> b
            const int a = ring[0];
            const int b = back ? ring[size_t(i + 1)] : ring[size_t(i)];
            const int c = back ? ring[size_t(i)] : ring[size_t(i + 1)];
            const int cycle[3] = {a, c, b};
            const int e = topology.getNumHalfEdges();
            for (int k = 0; k < 3; ++k) {
                hkHullHalfEdge h;
                h.m_vertex = uint16_t(cycle[k]);
                h.m_twin = 0;
                h.m_next = uint16_t(e + (k + 1) % 3);
                h.m_mark = 0;
                topology.m_halfEdges.pushBack(h);
                side[back][{cycle[k], cycle[(k + 1) % 3]}] = e + k;
            }
        }
    }
    for (int back = 0; back < 2; ++back) {
        for (const auto& edge : side[back]) {
            const std::pair<int, int> reverse{edge.first.second, edge.first.first};
            auto twin = side[back].find(reverse);
            if (twin == side[back].end()) {
                twin = side[1 - back].find(reverse);
            }
            topology.edge(edge.second).m_twin = uint16_t(twin != side[1 - back].end() ? twin->second : edge.second);
        }
    }
}

// The welded points marked 0 in `index`, in their order, become `out` (w cleared); each one's
// index becomes its place in `out`.
void keepMarkedVertices(const hkVector4* welded, int count, std::vector<int>& index, hkArray<hkVector4>& out)
{
    out.clear();
    for (int i = 0; i < count; ++i) {
        if (index[size_t(i)] == 0) {
            index[size_t(i)] = out.getSize();
            hkVector4 v = welded[i];
            v.v[3] = 0.0f;
            out.pushBack(v);
        }
    }
}

// A flat cloud (no volume): the built vertices must hold every corner of the outline, or the
// result becomes the double-sided polygon of the outline. A collinear cloud is left as built.
void keepEveryOutlineCorner(const std::vector<ExactPoint>& points, const hkVector4* welded, double extent,
                            hkHullTopology& topology, hkArray<hkVector4>& out)
{
    const int count = int(points.size());
    // the plane of the cloud from its widest triangle
    int i1 = 0;
    for (int i = 1; i < count; ++i) {
        if (exactLength(exactSub(points[size_t(i)], points[0])) > exactLength(exactSub(points[size_t(i1)], points[0]))) {
            i1 = i;
        }
    }
    ExactPoint normal{0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const ExactPoint c = exactCross(exactSub(points[size_t(i1)], points[0]), exactSub(points[size_t(i)], points[0]));
        if (exactLength(c) > exactLength(normal)) {
            normal = c;
        }
    }
    const double area = exactLength(normal);
    if (!(area > 1e-9 * extent * exactLength(exactSub(points[size_t(i1)], points[0])))) {
        return; // collinear
    }
    normal = {normal.x / area, normal.y / area, normal.z / area};
    const std::vector<int> corners = exactOutline(points, normal, 1e-9 * extent);
    bool kept = true;
    for (int c : corners) {
        bool found = false;
        for (int i = 0; !found && i < out.getSize(); ++i) {
            const ExactPoint v{out[i].v[0], out[i].v[1], out[i].v[2]};
            found = exactLength(exactSub(v, points[size_t(c)])) <= 1e-6 * extent;
        }
        kept = kept && found;
    }
    if (kept || corners.size() < 3 || 6 * corners.size() > size_t(hkHullTopology::MAX_INDEX)) {
        return;
    }
    std::vector<int> index(points.size(), -1);
    for (int c : corners) {
        index[size_t(c)] = 0;
    }
    keepMarkedVertices(welded, count, index, out);
    std::vector<int> ring;
    for (int c : corners) {
        ring.push_back(index[size_t(c)]);
    }
    polygonTopology(ring, topology);
    topology.m_vertices = out.begin();
    g_hullExactRebuild = true;
}

// The welded points in double, for the exact hull.
std::vector<ExactPoint> exactPointsOf(const hkVector4* welded, int count)
{
    std::vector<ExactPoint> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        points[size_t(i)] = {welded[i].v[0], welded[i].v[1], welded[i].v[2]};
    }
    return points;
}

// keepEveryOutlineCorner for the outline that the robust mode wraps round a flat first build: the
// wrap runs over the welded points less those it takes for lying between two others within its
// collinear tolerance, which can take a true corner of the outline with it (a corner whose two
// neighbours see it within 2 degrees of a straight line lies up to 1% of the cloud's width
// outside the polygon of the rest). Only a cloud that is flat to float rounding has an outline to
// hold; a thin slab taken as flat within the containment tolerance keeps its polygon as built.
void keepEveryOutlineCornerOf(const hkVector4* welded, int count, hkHullTopology& topology, hkArray<hkVector4>& out)
{
    if (count < 3) {
        return;
    }
    const std::vector<ExactPoint> points = exactPointsOf(welded, count);
    const double extent = exactExtent(points);
    if (!(extent > 0.0) || !std::isfinite(extent) ||
        !exactHull(points, 1e-9 * extent, 1e-6 * extent, Sight::Tolerant).empty()) {
        return;
    }
    keepEveryOutlineCorner(points, welded, extent, topology, out);
}

// Whether every point lies within `tolerance` of `plane` (n.p + d = 0), measured in double.
bool allPointsOnPlane(const hkVector4& plane, const hkVector4* points, int count, float tolerance)
{
    for (int i = 0; i < count; ++i) {
        const double d = double(plane.v[0]) * points[i].v[0] + double(plane.v[1]) * points[i].v[1] +
                         double(plane.v[2]) * points[i].v[2] + double(plane.v[3]);
        if (!(std::fabs(d) <= double(tolerance))) {
            return false;
        }
    }
    return true;
}

// Replaces the result by the exact hull of the welded points when one of them lies outside it;
// flat clouds and hulls too large for 16-bit half-edges are left as built.
void keepEveryExtremePoint(const hkVector4* welded, int count, hkHullTopology& topology, hkArray<hkVector4>& out)
{
    g_hullExactRebuild = false;
    if (count < 4) {
        return;
    }
    const std::vector<ExactPoint> points = exactPointsOf(welded, count);
    const double extent = exactExtent(points);
    if (!(extent > 0.0) || !std::isfinite(extent)) {
        return;
    }
    // outside by more than a few roundings of float coordinates
    const double tolerance = 2e-6 * extent;
    std::vector<ExactPoint> vertices(size_t(out.getSize()));
    for (int i = 0; i < out.getSize(); ++i) {
        vertices[size_t(i)] = {out[i].v[0], out[i].v[1], out[i].v[2]};
    }
    const std::vector<ExactFace> built = facesOfTopology(topology, vertices);
    // a flat result (both sides of one polygon) bounds nothing in its plane: the cloud is then
    // checked against its outline instead
    bool flatResult = true;
    for (const ExactFace& f : built) {
        flatResult = flatResult && std::fabs(exactDot(f.n, built[0].n)) > 1.0 - 1e-9;
    }
    bool inside = !built.empty() && !flatResult;
    // A ball about the centroid of the built vertices that touches no face plane holds only
    // points inside every face: those need no test against each face. Its radius is the
    // smallest distance from the centroid to a face plane (none when the centroid is not
    // strictly inside), and a point is passed over only when it lies inside the ball by far
    // more than double rounding.
    ExactPoint centre{0, 0, 0};
    for (const ExactPoint& v : vertices) {
        centre = {centre.x + v.x, centre.y + v.y, centre.z + v.z};
    }
    if (!vertices.empty()) {
        const double k = 1.0 / double(vertices.size());
        centre = {centre.x * k, centre.y * k, centre.z * k};
    }
    double innerRadius = inside ? 1e300 : 0.0;
    for (const ExactFace& f : built) {
        innerRadius = std::min(innerRadius, f.d - exactDot(f.n, centre));
    }
    innerRadius -= 1e-9 * extent;
    const double innerSq = innerRadius > 0.0 ? innerRadius * innerRadius : -1.0;
    // The faces in groups of like normals (by the cube face and the cell of a 3 x 3 grid on it
    // that the normal points through). A group g has a unit normal u, a radius r no smaller than
    // any member's |n - u| and the least depth E of the centre below a member's plane
    // (d - n.centre); for q = p - centre every member has n.p - d = n.q - (d - n.centre), at most
    // u.q + r |q| - E. A group whose bound lies below the tolerance by far more than the
    // rounding of either sum passes as a whole; the members of the others are tested one by one,
    // each as before (n.p as exactDot forms it, less d), so a point fails exactly when it did.
    constexpr int kGrid = 3;
    constexpr int kGroups = 6 * kGrid * kGrid;
    auto groupOf = [](const ExactPoint& n) { return hkHullNormalCell(n.x, n.y, n.z, kGrid); };
    struct Group {
        ExactPoint u;
        double r;
        double depth;
        int first, count;
    };
    std::vector<int> members(built.size());
    std::vector<Group> groups(kGroups, Group{{0, 0, 0}, 0.0, 1e300, 0, 0});
    {
        std::vector<int> of(built.size());
        for (size_t k = 0; k < built.size(); ++k) {
            of[k] = groupOf(built[k].n);
            Group& g = groups[size_t(of[k])];
            g.u = {g.u.x + built[k].n.x, g.u.y + built[k].n.y, g.u.z + built[k].n.z};
            ++g.count;
        }
        int next = 0;
        for (Group& g : groups) {
            g.first = next;
            next += g.count;
            g.count = 0;
            const double l = exactLength(g.u);
            g.u = l > 0.0 ? ExactPoint{g.u.x / l, g.u.y / l, g.u.z / l} : ExactPoint{0, 0, 0};
        }
        for (size_t k = 0; k < built.size(); ++k) {
            Group& g = groups[size_t(of[k])];
            members[size_t(g.first + g.count++)] = int(k);
            g.r = std::max(g.r, exactLength(exactSub(built[k].n, g.u)));
            g.depth = std::min(g.depth, built[k].d - exactDot(built[k].n, centre));
        }
    }
    // the sums' terms are at most a few times the largest coordinate (normals of about unit
    // length): their rounding is some 1e-15 of it, far below the margin
    double reach = extent;
    for (const ExactPoint& v : vertices) {
        reach = std::max({reach, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    }
    const double groupLimit = tolerance - 1e-9 * reach;
    // The groups with members, in order, as columns of two lanes (a last odd lane is never
    // reported): each point's bounds are formed two groups at a time with the same products
    // and sums in the same order as one at a time, so a group is opened exactly when it was.
    int used[kGroups + 1];
    int numUsed = 0;
    for (int k = 0; k < kGroups; ++k) {
        if (groups[size_t(k)].count != 0) {
            used[numUsed++] = k;
        }
    }
    const int numPairs = (numUsed + 1) / 2;
    // A group's bound less its depth is its bound plus the negated depth, to the bit.
    hkHullBoundColumns<kGroups> columns;
    columns.numPairs = numPairs;
    for (int k = 0; k < 2 * numPairs; ++k) {
        const Group& g = groups[size_t(used[k < numUsed ? k : 0])];
        columns.set(k, g.u.x, g.u.y, g.u.z, g.r, -g.depth);
    }
    const uint64_t usedMask = numUsed == 64 ? ~uint64_t(0) : (uint64_t(1) << numUsed) - 1;
    const __m128d limit2 = _mm_set1_pd(groupLimit);
    // the members' planes in member order, as columns: each tested as n.p less d, two at a time
    std::vector<double> faceColumns(4 * built.size());
    double* const faceX = faceColumns.data();
    double* const faceY = faceX + built.size();
    double* const faceZ = faceY + built.size();
    double* const faceD = faceZ + built.size();
    for (size_t k = 0; k < built.size(); ++k) {
        const ExactFace& f = built[size_t(members[k])];
        faceX[k] = f.n.x;
        faceY[k] = f.n.y;
        faceZ[k] = f.n.z;
        faceD[k] = f.d;
    }
    const __m128d tol2 = _mm_set1_pd(tolerance);
    for (int i = 0; inside && i < count; ++i) {
        const ExactPoint& p = points[size_t(i)];
        const ExactPoint q = exactSub(p, centre);
        const double q2 = exactDot(q, q);
        if (q2 < innerSq) {
            continue;
        }
        const double ql = std::sqrt(q2);
        const __m128d qx = _mm_set1_pd(q.x), qy = _mm_set1_pd(q.y), qz = _mm_set1_pd(q.z), qq = _mm_set1_pd(ql);
        const __m128d px = _mm_set1_pd(p.x), py = _mm_set1_pd(p.y), pz = _mm_set1_pd(p.z);
        uint64_t open = columns.open(qx, qy, qz, qq, limit2) & usedMask;
        for (; open != 0; open &= open - 1) {
            const Group& g = groups[size_t(used[__builtin_ctzll(open)])];
            const int end = g.first + g.count;
            int k = g.first;
            for (; k + 1 < end; k += 2) {
                const __m128d depth = _mm_sub_pd(
                    _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(faceX + k), px), _mm_mul_pd(_mm_loadu_pd(faceY + k), py)),
                               _mm_mul_pd(_mm_loadu_pd(faceZ + k), pz)),
                    _mm_loadu_pd(faceD + k));
                if (_mm_movemask_pd(_mm_cmpgt_pd(depth, tol2)) != 0) {
                    inside = false;
                    break;
                }
            }
            if (inside && k < end && ((faceX[k] * p.x + faceY[k] * p.y) + faceZ[k] * p.z) - faceD[k] > tolerance) {
                inside = false;
            }
            if (!inside) {
                break;
            }
        }
    }
    if (inside) {
        return;
    }
    // points off one plane by float rounding only are a flat cloud
    std::vector<ExactFace> faces = exactHull(points, 1e-9 * extent, 1e-6 * extent, Sight::Tolerant);
    if (faces.empty()) {
        keepEveryOutlineCorner(points, welded, extent, topology, out);
        return;
    }
    if (!closedSurface(faces)) {
        // the tolerance made the faces disagree (a shaken lattice's nearly coplanar sides): the
        // hull again with every side decided exactly
        faces = exactHull(points, 1e-9 * extent, 1e-6 * extent, Sight::Exact);
        if (faces.empty() || !closedSurface(faces)) {
            return;
        }
    }
    if (3 * faces.size() > size_t(hkHullTopology::MAX_INDEX)) {
        return;
    }
    // the vertices in the welded (sorted) order, then the half-edges: each face's next cycle runs
    // against its outward winding, as the construction leaves it
    std::vector<int> index(size_t(count), -1);
    for (const ExactFace& f : faces) {
        for (int k : f.v) {
            index[size_t(k)] = 0;
        }
    }
    keepMarkedVertices(welded, count, index, out);
    topology.m_halfEdges.clear();
    std::map<std::pair<int, int>, int> edgeAt;
    for (const ExactFace& f : faces) {
        const int a = index[size_t(f.v[0])], b = index[size_t(f.v[1])], c = index[size_t(f.v[2])];
        const int e = topology.getNumHalfEdges();
        const int cycle[3] = {a, c, b};
        for (int k = 0; k < 3; ++k) {
            hkHullHalfEdge h;
            h.m_vertex = uint16_t(cycle[k]);
            h.m_twin = 0;
            h.m_next = uint16_t(e + (k + 1) % 3);
            h.m_mark = 0;
            topology.m_halfEdges.pushBack(h);
            edgeAt[{cycle[k], cycle[(k + 1) % 3]}] = e + k;
        }
    }
    for (int i = 0; i < topology.getNumHalfEdges(); ++i) {
        const int from = topology.edge(i).m_vertex;
        const int to = topology.edge(topology.edge(i).m_next).m_vertex;
        const auto twin = edgeAt.find({to, from});
        topology.edge(i).m_twin = uint16_t(twin != edgeAt.end() ? twin->second : i);
    }
    topology.m_vertices = out.begin();
    g_hullExactRebuild = true;
}

// Whether every point lies strictly before the next in x, y, z order (no equal pair, no NaN).
bool strictlyAscendingXyz(const hkVector4* p, int count)
{
    const hkHullLessXyz less;
    bool r;
    for (int i = 1; i < count; ++i) {
        if (!less(r, p[i - 1], p[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

void compactToHullVertices(hkHullTopology& topology, hkArray<hkVector4>& points)
{
    const int n = points.getSize();
    for (int i = 0; i < topology.getNumHalfEdges(); ++i) {
        points[topology.edge(i).m_vertex].v[3] = 2.0f;
    }
    hkInplaceArray<int, 256> newIndex;
    newIndex.setSize(n);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (points[i].v[3] == 2.0f) {
            newIndex[i] = kept;
            points[kept++] = points[i];
        } else {
            newIndex[i] = -1;
        }
    }
    points.setSize(kept);
    for (int i = 0; i < topology.getNumHalfEdges(); ++i) {
        topology.edge(i).m_vertex = uint16_t(newIndex[topology.edge(i).m_vertex]);
    }
    for (int i = 0; i < kept; ++i) {
        points[i].v[3] = 0.0f;
    }
    topology.m_vertices = points.begin();
}

namespace {
// Whether every coordinate of the points is finite.
bool allFinite(const hkVector4* p, int count)
{
    bool finite = true;
    for (int i = 0; i < count; ++i) {
        finite = finite && std::isfinite(p[i].v[0]) && std::isfinite(p[i].v[1]) && std::isfinite(p[i].v[2]);
    }
    return finite;
}

// buildHullPass; `welded` tells that the points are the result of weldSortedPoints with the
// config's weld tolerance (as the first build is handed them).
void buildHullPassOver(hkHullBuildConfig& cfg, const hkVector4* points, int count, hkHullTopology& topology,
                       hkArray<hkVector4>& out, bool welded)
{
    out.clear();
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        out.pushBack(points[i]);
    }
    hkVector4 extent, centre;
    if (cfg.m_normalizeInput) {
        normalizePoints(out, extent, centre);
    }
    // The first build is handed the points already sorted and welded: each one strictly before
    // the next leaves the sort nothing to move (distinct keys have one ascending order).
    const bool ascending = out.getSize() <= 1 || strictlyAscendingXyz(out.begin(), out.getSize());
    if (!ascending) {
        sortPointsXyz(out.begin(), out.getSize());
    }
    int m;
    if (welded && ascending && !cfg.m_normalizeInput && allFinite(out.begin(), out.getSize())) {
        // Welding welded points again keeps them all: with finite coordinates in ascending
        // order the weld keeps exactly the points with no kept point before them within the
        // tolerance (its walk back stops only where no earlier kept point can be within it), and
        // each welded point was kept so, measured against the same kept points in the same way.
        m = out.getSize();
    } else {
        weldSortedPoints(cfg.m_weldTolerance, out, m);
    }
    if (cfg.m_robustMode && m < 300) {
        removeCollinearInteriorPoints(out, 0.001f);
    }
    bool again = true;
    bool previousQuiet = false;
    for (;;) {
        const bool beforeQuiet = previousQuiet;
        for (int i = 0; i < out.getSize(); ++i) {
            out[i].v[3] = 0.0f;
        }
        topology.m_halfEdges.clear();
        topology.m_vertices = out.begin();
        if (out.getSize() > 0) {
            buildHullRecursive(cfg, out, 0, out.getSize() - 1, topology);
        }
        compactToHullVertices(topology, out);
        removeFlaggedPoints(out);
        removeRedundantHullPoints(topology, out, 0, out.getSize() - 1, cfg, again);
        removeFlaggedPoints(out);
        topology.m_vertices = out.begin();
        previousQuiet = !again;
        if (!again && beforeQuiet) {
            break;
        }
    }
    if (cfg.m_normalizeInput) {
        denormalizePoints(out, extent, centre);
    }
}
} // namespace

void buildHullPass(hkHullBuildConfig& cfg, const hkVector4* points, int count, hkHullTopology& topology,
                   hkArray<hkVector4>& out)
{
    buildHullPassOver(cfg, points, count, topology, out, false);
}

void buildHullWithRetries(const hkVector4* points, int count, hkHullTopology& topology, hkArray<hkVector4>& out,
                          int mode)
{
    hkHullBuildConfig cfg;
    cfg.m_removeRedundantPoints = false;
    cfg.m_normalizeInput = false;
    cfg.m_robustMode = mode == 2;
    hkInplaceArray<hkVector4, 64> welded;
    welded.reserve(count);
    for (int i = 0; i < count; ++i) {
        welded.pushBack(points[i]);
    }
    sortPointsXyz(welded.begin(), welded.getSize());
    int m;
    weldSortedPoints(cfg.m_weldTolerance, welded, m);
    out.clear();
    g_hullBuildRungs = 1;
    g_hullExactRebuild = false;
    g_hullWrapRecords = 0;
    buildHullPassOver(cfg, welded.begin(), welded.getSize(), topology, out, true);
    bool valid = validate(cfg, welded.begin(), welded.getSize(), topology, out);
    if (!valid && cfg.m_robustMode) {
        hkInplaceArray<hkVector4, 64> planes;
        hkInplaceArray<hkHullFace, 64> faces;
        hkVector4 flatPlane;
        bool flat = false;
        bool result;
        extractHullPlanes(result, cfg, topology, out, flatPlane, flat, planes, faces);
        // A flat first build stands for the cloud only when every welded point lies on its plane
        // within the containment tolerance; a point off it (the apex of a cone whose build came
        // out as its base) sends the build on to the checked path instead.
        if (flat && allPointsOnPlane(flatPlane, welded.begin(), welded.getSize(), cfg.m_containmentTolerance)) {
            hkInplaceArray<hkVector4, 64> outlinePoints;
            outlinePoints.reserve(welded.getSize());
            for (int i = 0; i < welded.getSize(); ++i) {
                outlinePoints.pushBack(welded[i]);
            }
            removeCollinearInteriorPoints(outlinePoints, 0.001f);
            hkInplaceArray<hkVector4, 64> outline;
            hkInplaceArray<hkVector4, 64> polygon;
            wrapPlanarPoints(flatPlane, outlinePoints.begin(), outlinePoints.getSize(), polygon, outline);
            const int k = polygon.getSize();
            if (k >= 3 && 6 * (k - 2) <= hkHullTopology::MAX_INDEX) {
                // the double-sided polygon of the outline, its half-edges over the outline's
                // vertices in wrap order
                g_hullBuildRungs = 2;
                out.clear();
                for (int i = 0; i < k; ++i) {
                    out.pushBack(polygon[i]);
                }
                std::vector<int> ring(static_cast<size_t>(k));
                for (int i = 0; i < k; ++i) {
                    ring[size_t(i)] = i;
                }
                polygonTopology(ring, topology);
                topology.m_vertices = out.begin();
                validate(cfg, points, count, topology, out);
                keepEveryOutlineCornerOf(welded.begin(), welded.getSize(), topology, out);
                return;
            }
        }
        keepEveryExtremePoint(welded.begin(), welded.getSize(), topology, out);
        return;
    }
    if (!valid) {
        cfg.m_normalizeInput = true;
        cfg.m_removeRedundantPoints = true;
        g_hullBuildRungs = 2;
        buildHullPass(cfg, points, count, topology, out);
        valid = validate(cfg, points, count, topology, out);
    }
    if (!valid) {
        cfg.m_collinearTolerance = 2e-7f;
        g_hullBuildRungs = 3;
        buildHullPass(cfg, points, count, topology, out);
        valid = validate(cfg, points, count, topology, out);
    }
    if (!valid) {
        cfg.m_wrapTieTolerance = 1e-6f;
        g_hullBuildRungs = 4;
        buildHullPass(cfg, points, count, topology, out);
        validate(cfg, points, count, topology, out);
    }
    keepEveryExtremePoint(welded.begin(), welded.getSize(), topology, out);
}

void appendHullTriangles(const hkHullTopology& t, hkHullGeometry& geometry)
{
    for (int i = 0; i < t.getNumHalfEdges(); ++i) {
        const int j = t.edge(i).m_next;
        const int k = t.edge(j).m_next;
        if (i < j && i < k) {
            geometry.m_triangles.pushBack({t.edge(i).m_vertex, t.edge(k).m_vertex, t.edge(j).m_vertex});
        }
    }
}

void computeHullPlanes(bool& flat, const hkHullBuildConfig& cfg, const hkHullTopology& topology,
                       hkHullGeometry& geometry, hkArray<hkVector4>& planes)
{
    hkInplaceArray<hkHullFace, 32> faces;
    hkVector4 flatPlane;
    bool result;
    extractHullPlanes(result, cfg, topology, geometry.m_vertices, flatPlane, flat, planes, faces);
}

bool buildConvexHullWithPlanes(const hkStridedVertices& points, hkHullGeometry& geometry, hkArray<hkVector4>& planes,
                               int mode)
{
    if (refuseUnreadable(points)) {
        geometry.m_vertices.clear();
        geometry.m_triangles.clear();
        return false;
    }
    hkMonitorStream::timerListBegin("LtCreateConvex", "StHull");
    hkHullTopology topology;
    buildHullFromStridedPoints(points, topology, geometry, mode);
    appendHullTriangles(topology, geometry);
    hkMonitorStream::timerSplit("Stplanes");
    hkHullBuildConfig cfg;
    cfg.m_removeRedundantPoints = true;
    cfg.m_robustMode = mode == 2;
    bool flat;
    topology.m_vertices = geometry.m_vertices.begin();
    computeHullPlanes(flat, cfg, topology, geometry, planes);
    hkMonitorStream::timerListEnd("lt");
    return true;
}

bool buildConvexHull(const hkStridedVertices& points, hkHullGeometry& geometry, int mode)
{
    if (refuseUnreadable(points)) {
        geometry.m_vertices.clear();
        geometry.m_triangles.clear();
        return false;
    }
    hkHullTopology topology;
    buildHullFromStridedPoints(points, topology, geometry, mode);
    appendHullTriangles(topology, geometry);
    return true;
}

void buildConvexHullFromPlanes(const hkArray<hkVector4>& planes, hkHullGeometry& geometry)
{
    hkArray<hkVector4> vertices;
    planesToVerts(planes, vertices);
    if (vertices.getSize() > 0) {
        buildConvexHull(hkStridedVertices(&vertices[0].v[0], vertices.getSize(), 16), geometry, 1);
    } else {
        geometry.m_vertices.setSize(0);
        geometry.m_triangles.setSize(0);
    }
}
