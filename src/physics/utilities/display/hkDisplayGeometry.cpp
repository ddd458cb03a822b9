/*
 * Builds triangle meshes and wireframe lines for the display shapes. Each buildGeometry starts
 * from a fresh, empty mesh held in m_geometry, which the base class owns, then adds vertices in a
 * fixed order that the triangle indices rely on. Wireframes are flat lists in which two
 * consecutive points make one line. The cone, semicircle and plane compute their points in one
 * helper that serves both forms, so mesh and lines agree. The box and the capsule apply
 * m_transform to their points here, while the other shapes write theirs without it.
 */
#include "physics/utilities/display/hkDisplayGeometry.h"

#include <cmath>

#include "physics/base/math/hkQuaternion.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

hkVector4 zero() { return hkVector4(0, 0, 0, 0); }

// This and the next two helpers work on all four components, so w is carried along; callers that
// need a plain direction clear it themselves.
hkVector4 add(const hkVector4& a, const hkVector4& b)
{
    hkVector4 r;
    r.setAdd4(a, b);
    return r;
}

hkVector4 sub(const hkVector4& a, const hkVector4& b)
{
    hkVector4 r;
    r.setSub4(a, b);
    return r;
}

hkVector4 scaled(float s, const hkVector4& a)
{
    hkVector4 r;
    r.setMul4(s, a);
    return r;
}

hkVector4 rotatedAbout(const hkVector4& axis, float angle, const hkVector4& v)
{
    // Only w is cleared; the axis is not normalised here, so callers should pass a unit vector.
    hkVector4 a = axis;
    a.v[3] = 0.0f;
    const hkQuaternion q(a, angle);
    hkVector4 out;
    q.rotate(v, out);
    return out;
}

hkVector4 transformed(const hkTransform& t, const hkVector4& p)
{
    hkVector4 r;
    r.setTransformedPos(t, p);
    return r;
}

// A unit vector perpendicular to a, from its two largest components.
hkVector4 perpendicularOf(const hkVector4& a)
{
    const int j = std::fabs(a.v[0]) > std::fabs(a.v[1]) ? 0 : 1;
    const int other = 1 - j;
    const int k = std::fabs(a.v[other]) > std::fabs(a.v[2]) ? other : 2;
    hkVector4 p = zero();
    // The dot product with a is a[j] * a[k] - a[k] * a[j], which is zero. Using the two largest
    // components keeps p from vanishing for any non-zero a. For (0, 0, 1), j is 1 and k is 2,
    // giving (0, 1, 0).
    p.v[j] = a.v[k];
    p.v[k] = -a.v[j];
    p.normalize3();
    return p;
}

void pushPair(hkArray<hkVector4>& lines, const hkVector4& a, const hkVector4& b)
{
    lines.pushBack(a);
    lines.pushBack(b);
}

void setTriangles(hkTriangleGeometry& g, const int (*t)[3], int n)
{
    for (int i = 0; i < n; ++i) {
        g.addTriangle(t[i][0], t[i][1], t[i][2]);
    }
}

hkVector4 normalisedTimes(const hkVector4& a, const hkVector4& b, float radius)
{
    // The sum points the same way as the midpoint, so no halving is needed before it is pushed out
    // to the radius. With radius 1, (1, 0, 0) and (0, 1, 0) give about (0.707, 0.707, 0).
    hkVector4 s = add(a, b);
    s.v[3] = 0.0f;
    s.normalize3();
    return scaled(radius, s);
}

// Splits triangle k into four and repeats on each until depth runs out, so one triangle becomes 4
// to the power of depth. Edge midpoints are not shared with neighbouring triangles, so each split
// adds three vertices.
void subdivide(hkTriangleGeometry& g, int k, int depth, float radius)
{
    if (depth <= 0) {
        return;
    }
    // The triangle and its corners are copied because the pushes below can reallocate both arrays.
    const hkTriangleGeometry::Triangle t = g.m_triangles[k];
    const hkVector4 a = g.m_vertices[t.m_a];
    const hkVector4 b = g.m_vertices[t.m_b];
    const hkVector4 d = g.m_vertices[t.m_c];
    const int m1 = g.m_vertices.getSize();
    g.m_vertices.pushBack(normalisedTimes(a, b, radius));
    g.m_vertices.pushBack(normalisedTimes(b, d, radius));
    g.m_vertices.pushBack(normalisedTimes(d, a, radius));
    const int m2 = m1 + 1;
    const int m3 = m1 + 2;
    // Taken before the three corner triangles are appended, so they sit at first, first + 1 and
    // first + 2 even after the recursion appends more. The middle triangle reuses slot k, and all
    // four keep the winding of the original.
    const int first = g.m_triangles.getSize();
    g.addTriangle(t.m_a, m1, m3);
    g.addTriangle(m1, t.m_b, m2);
    g.addTriangle(m3, m2, t.m_c);
    g.m_triangles[k] = hkTriangleGeometry::Triangle{m1, m2, m3};
    subdivide(g, first, depth - 1, radius);
    subdivide(g, first + 1, depth - 1, radius);
    subdivide(g, first + 2, depth - 1, radius);
    subdivide(g, k, depth - 1, radius);
}

} // namespace

// ---- base ----

hkDisplayGeometry::hkDisplayGeometry(hkDisplayGeometryType type) : m_type(type)
{
    m_transform.setIdentity();
}

hkDisplayGeometry::~hkDisplayGeometry()
{
    delete m_geometry;
}

// Deletes the previous mesh, so pointers and references into an earlier build are invalid after
// this call.
hkTriangleGeometry* hkDisplayGeometry::freshGeometry()
{
    delete m_geometry;
    m_geometry = new hkTriangleGeometry();
    return m_geometry;
}

// ---- sphere ----

hkDisplaySphere::hkDisplaySphere() : hkDisplayGeometry(HK_DISPLAY_SPHERE), m_sphere(zero()), m_xRes(0), m_yRes(0) {}

hkDisplaySphere::hkDisplaySphere(const hkVector4& sphere, int xRes, int yRes)
    : hkDisplayGeometry(HK_DISPLAY_SPHERE), m_sphere(sphere), m_xRes(xRes), m_yRes(yRes)
{
}

void hkDisplaySphere::buildGeometry()
{
    hkTriangleGeometry& g = *freshGeometry();
    const float r = m_sphere.v[3];
    // The squares of the two factors add up to 1, so the twelve icosahedron corners lie at
    // distance r from the origin. The radius is the w of m_sphere.
    const float s = 0.5257311f * r;
    const float t = 0.8506508f * r;
    const float v[12][3] = {{-s, 0, t}, {s, 0, t}, {-s, 0, -t}, {s, 0, -t}, {0, t, s},  {0, t, -s},
                            {0, -t, s}, {0, -t, -s}, {t, s, 0}, {-t, s, 0}, {t, -s, 0}, {-t, -s, 0}};
    for (const auto& p : v) {
        g.m_vertices.pushBack(hkVector4(p[0], p[1], p[2], 0.0f));
    }
    static const int tris[20][3] = {{1, 4, 0},  {4, 9, 0},  {4, 5, 9},  {8, 5, 4},  {1, 8, 4},
                                    {1, 10, 8}, {10, 3, 8}, {8, 3, 5},  {3, 2, 5},  {3, 7, 2},
                                    {3, 10, 7}, {10, 6, 7}, {6, 11, 7}, {6, 0, 11}, {6, 1, 0},
                                    {10, 1, 6}, {11, 0, 9}, {2, 11, 9}, {5, 2, 9},  {11, 2, 7}};
    setTriangles(g, tris, 20);
    // The bound stays at the 20 starting faces, because the triangles appended by subdivide are
    // already split to their full depth. Two levels give 20 * 16 = 320 triangles and 12 + 20 * 15
    // = 312 vertices.
    for (int k = 0; k < 20; ++k) {
        subdivide(g, k, 2, r);
    }
}

// ---- box ----

hkDisplayBox::hkDisplayBox() : hkDisplayGeometry(HK_DISPLAY_BOX), m_halfExtents(zero()) {}

hkDisplayBox::hkDisplayBox(const hkVector4& halfExtents) : hkDisplayGeometry(HK_DISPLAY_BOX), m_halfExtents(halfExtents)
{
}

void hkDisplayBox::buildGeometry()
{
    hkTriangleGeometry& g = *freshGeometry();
    const float x = m_halfExtents.v[0];
    const float y = m_halfExtents.v[1];
    const float z = m_halfExtents.v[2];
    const float v[8][3] = {{-x, y, z},  {x, y, z},  {x, -y, z},  {-x, -y, z},
                           {-x, y, -z}, {x, y, -z}, {x, -y, -z}, {-x, -y, -z}};
    for (const auto& p : v) {
        g.m_vertices.pushBack(transformed(m_transform, hkVector4(p[0], p[1], p[2], 0.0f)));
    }
    // Two triangles a face, wound counter-clockwise seen from outside for positive half extents:
    // 3, 2, 1 lies on the +z face and its normal points along +z. Keep that order when editing the
    // table.
    static const int tris[12][3] = {{3, 2, 1}, {3, 1, 0}, {6, 7, 4}, {6, 4, 5}, {4, 7, 3}, {4, 3, 0},
                                    {2, 6, 5}, {2, 5, 1}, {7, 6, 2}, {7, 2, 3}, {1, 5, 4}, {1, 4, 0}};
    setTriangles(g, tris, 12);
}

void hkDisplayBox::getWireframeGeometry(hkArray<hkVector4>& lines)
{
    hkVector4 c[8];
    // A set bit in i puts the corner on the negative side of that axis: bit 0 for x, bit 1 for y,
    // bit 2 for z. This numbering differs from the one in buildGeometry.
    for (int i = 0; i < 8; ++i) {
        const hkVector4 p(i & 1 ? -m_halfExtents.v[0] : m_halfExtents.v[0],
                          i & 2 ? -m_halfExtents.v[1] : m_halfExtents.v[1],
                          i & 4 ? -m_halfExtents.v[2] : m_halfExtents.v[2], 0.0f);
        c[i] = transformed(m_transform, p);
    }
    lines.clear();
    for (int i = 0; i < 8; ++i) {
        for (int d = 1; d <= 4; d <<= 1) {
            // Corners that differ in one bit share an edge, and the comparison takes each edge
            // from its lower end only, giving 12 lines. Corner 5 adds just the edge to 7, since 4
            // and 1 have already added theirs.
            if (i < (i ^ d)) {
                pushPair(lines, c[i], c[i ^ d]);
            }
        }
    }
}

// ---- box by bounds ----

hkDisplayAABB::hkDisplayAABB() : hkDisplayGeometry(HK_DISPLAY_AABB), m_min(zero()), m_max(zero()) {}

hkDisplayAABB::hkDisplayAABB(const hkVector4& min, const hkVector4& max)
    : hkDisplayGeometry(HK_DISPLAY_AABB), m_min(min), m_max(max)
{
}

void hkDisplayAABB::buildGeometry()
{
    hkTriangleGeometry& g = *freshGeometry();
    const hkVector4& n = m_min;
    const hkVector4& x = m_max;
    const hkVector4 v[8] = {hkVector4(n.v[0], n.v[1], n.v[2]), hkVector4(n.v[0], n.v[1], x.v[2]),
                            hkVector4(x.v[0], n.v[1], x.v[2]), hkVector4(x.v[0], n.v[1], n.v[2]),
                            hkVector4(n.v[0], x.v[1], n.v[2]), hkVector4(n.v[0], x.v[1], x.v[2]),
                            hkVector4(x.v[0], x.v[1], x.v[2]), hkVector4(x.v[0], x.v[1], n.v[2])};
    for (const hkVector4& p : v) {
        g.m_vertices.pushBack(p);
    }
    // Corners 0 to 3 lie at the minimum y and 4 to 7 at the maximum; the triangles face outward as
    // long as min is below max on each axis.
    static const int tris[12][3] = {{0, 3, 1}, {1, 3, 2}, {2, 6, 5}, {5, 1, 2}, {5, 6, 4}, {4, 6, 7},
                                    {7, 3, 0}, {0, 4, 7}, {0, 1, 4}, {4, 1, 5}, {2, 3, 6}, {6, 3, 7}};
    setTriangles(g, tris, 12);
}

void hkDisplayAABB::getWireframeGeometry(hkArray<hkVector4>& lines)
{
    // A corner by three letters for x, y, z: n = min, x = max.
    const auto c = [this](const char* s) {
        return hkVector4(s[0] == 'n' ? m_min.v[0] : m_max.v[0], s[1] == 'n' ? m_min.v[1] : m_max.v[1],
                         s[2] == 'n' ? m_min.v[2] : m_max.v[2], 0.0f);
    };
    // The two names of a pair differ in one letter, which makes the pair an edge: nnn to xnn runs
    // along x.
    static const char* const edges[12][2] = {{"nnn", "nxn"}, {"nnn", "nnx"}, {"nnn", "xnn"}, {"xxx", "xxn"},
                                             {"xxx", "nxx"}, {"xxx", "xnx"}, {"nxn", "xxn"}, {"nxn", "nxx"},
                                             {"xxn", "xnn"}, {"nxx", "nnx"}, {"nnx", "xnx"}, {"xnx", "xnn"}};
    lines.clear();
    for (const auto& e : edges) {
        pushPair(lines, c(e[0]), c(e[1]));
    }
}

// ---- cone ----

hkDisplayCone::hkDisplayCone()
    : hkDisplayGeometry(HK_DISPLAY_CONE), m_startPos(zero()), m_axis(zero()), m_numSegments(0), m_coneAngle(0.0f),
      m_coneHeight(0.0f)
{
}

hkDisplayCone::hkDisplayCone(float coneAngle, float coneHeight, int numSegments, const hkVector4& axis,
                             const hkVector4& apex)
    : hkDisplayGeometry(HK_DISPLAY_CONE), m_startPos(apex), m_axis(axis), m_numSegments(numSegments),
      m_coneAngle(coneAngle), m_coneHeight(coneHeight)
{
}

void hkDisplayCone::rimPoints(hkArray<hkVector4>& out) const
{
    const int n = m_numSegments;
    if (n <= 0) {
        return;
    }
    const hkVector4 p = perpendicularOf(m_axis);
    // Tilting the axis by m_coneAngle gives the first slanted side, so the angle is measured from
    // axis to side in radians. With a unit axis, m_coneHeight is the length of that side: height 2
    // at 30 degrees puts the rim 1.732 along the axis with radius 1.
    hkVector4 r = rotatedAbout(p, m_coneAngle, m_axis);
    for (int i = 0; i < n; ++i) {
        hkVector4 q = m_startPos;
        q.addMul4(m_coneHeight, r);
        out.pushBack(q);
        r = rotatedAbout(m_axis, kTwoPi / float(n), r);
    }
}

void hkDisplayCone::buildGeometry()
{
    hkTriangleGeometry& g = *freshGeometry();
    const int n = m_numSegments;
    if (n <= 0) {
        return;
    }
    // The rim has to go in first: the triangles count on rim points at 0 to n - 1 and the apex at
    // n. For n = 4 they are (4, 1, 0), (4, 2, 1), (4, 3, 2) and the closing (4, 0, 3). The base
    // stays open.
    rimPoints(g.m_vertices);
    g.m_vertices.pushBack(m_startPos);
    for (int i = 0; i + 1 < n; ++i) {
        g.addTriangle(n, i + 1, i);
    }
    g.addTriangle(n, 0, n - 1);
}

void hkDisplayCone::getWireframeGeometry(hkArray<hkVector4>& lines)
{
    hkArray<hkVector4> rim;
    rimPoints(rim);
    const int n = rim.getSize();
    lines.clear();
    // With no segments the rim is empty and the loop does not run, so the remainder by n is never
    // taken with zero.
    for (int i = 0; i < n; ++i) {
        pushPair(lines, m_startPos, rim[i]);
        pushPair(lines, rim[i], rim[(i + 1) % n]);
    }
}

// ---- semicircle ----

hkDisplaySemiCircle::hkDisplaySemiCircle()
    : hkDisplayGeometry(HK_DISPLAY_SEMICIRCLE), m_normal(zero()), m_perpendicular(zero()), m_centre(zero()),
      m_startAngle(0.0f), m_endAngle(0.0f), m_radius(0.0f), m_numSegments(0)
{
}

hkDisplaySemiCircle::hkDisplaySemiCircle(const hkVector4& centre, const hkVector4& normal,
                                         const hkVector4& startDirection, float startAngle, float endAngle,
                                         float radius, int numSegments)
    : hkDisplayGeometry(HK_DISPLAY_SEMICIRCLE), m_normal(normal), m_perpendicular(startDirection), m_centre(centre),
      m_startAngle(startAngle), m_endAngle(endAngle), m_radius(radius), m_numSegments(numSegments)
{
}

// Writes the start point and then one point per segment, each turned from the one before, so n
// segments give n + 1 points. From 0 to 90 degrees with n = 3 the points are 30 degrees apart.
// Without segments only the start point is written.
void hkDisplaySemiCircle::arcPoints(hkArray<hkVector4>& out) const
{
    hkVector4 p = add(m_centre, rotatedAbout(m_normal, m_startAngle, scaled(m_radius, m_perpendicular)));
    out.pushBack(p);
    const int n = m_numSegments;
    if (n <= 0) {
        return;
    }
    const float step = (m_endAngle - m_startAngle) / float(n);
    for (int i = 0; i < n; ++i) {
        p = add(m_centre, rotatedAbout(m_normal, step, sub(p, m_centre)));
        out.pushBack(p);
    }
}

void hkDisplaySemiCircle::getWireframeGeometry(hkArray<hkVector4>& lines)
{
    hkArray<hkVector4> arc;
    arcPoints(arc);
    lines.clear();
    for (int i = 0; i + 1 < arc.getSize(); ++i) {
        pushPair(lines, arc[i], arc[i + 1]);
    }
}

void hkDisplaySemiCircle::buildGeometry()
{
    hkTriangleGeometry& g = *freshGeometry();
    arcPoints(g.m_vertices);
    // The centre follows the n + 1 arc points and so has index n + 1, which the fan below uses.
    // With no segments it lands at 1 and no triangle is added.
    g.m_vertices.pushBack(m_centre);
    const int n = m_numSegments > 0 ? m_numSegments : 0;
    for (int i = 0; i < n; ++i) {
        g.addTriangle(n + 1, i + 1, i);
    }
}

// ---- convex ----

hkDisplayConvex::hkDisplayConvex(hkTriangleGeometry* geometry) : hkDisplayGeometry(HK_DISPLAY_CONVEX)
{
    // Takes ownership: the base destructor deletes this mesh, so it must come from new and the
    // caller must not free it.
    m_geometry = geometry;
}

void hkDisplayConvex::getWireframeGeometry(hkArray<hkVector4>& lines)
{
    if (!m_geometry) {
        return;
    }
    const hkArray<hkVector4>& v = m_geometry->m_vertices;
    // The indices are compared as unsigned below, where a negative one wraps to a large value, so
    // one test covers both ends of the range.
    const int nv = v.getSize();
    // Each triangle contributes its own three edges, so an edge shared by two triangles is listed
    // twice.
    for (int i = m_geometry->m_triangles.getSize() - 1; i >= 0; --i) {
        const hkTriangleGeometry::Triangle& t = m_geometry->m_triangles[i];
        // A triangle naming a vertex the geometry does not have is passed over.
        if (unsigned(t.m_a) >= unsigned(nv) || unsigned(t.m_b) >= unsigned(nv) || unsigned(t.m_c) >= unsigned(nv)) {
            continue;
        }
        pushPair(lines, v[t.m_a], v[t.m_b]);
        pushPair(lines, v[t.m_a], v[t.m_c]);
        pushPair(lines, v[t.m_b], v[t.m_c]);
    }
}

// ---- plane ----

hkDisplayPlane::hkDisplayPlane()
    : hkDisplayGeometry(HK_DISPLAY_PLANE), m_normal(zero()), m_centre(zero()), m_perpendicular(zero()),
      m_extents(zero())
{
}

hkDisplayPlane::hkDisplayPlane(const hkVector4& normal, const hkVector4& perpendicular, const hkVector4& centre,
                               const hkVector4& extents)
    : hkDisplayGeometry(HK_DISPLAY_PLANE), m_normal(normal), m_centre(centre), m_perpendicular(perpendicular),
      m_extents(extents)
{
}

void hkDisplayPlane::corners(hkVector4 k[4]) const
{
    hkVector4 v;
    // The extents multiply component by component, so they apply to the coordinate axes rather
    // than to u and v as lengths. Normal (0, 0, 1), perpendicular (1, 0, 0) and extents (2, 3, 0)
    // give v = (0, 3, 0) and u = (2, 0, 0), a 4 by 6 rectangle.
    v.setCross(m_normal, m_perpendicular);
    v.setMul4(v, m_extents);
    hkVector4 u;
    u.setMul4(m_perpendicular, m_extents);
    k[0] = add(add(m_centre, v), u);
    k[1] = sub(add(m_centre, v), u);
    k[2] = add(sub(m_centre, v), u);
    k[3] = sub(sub(m_centre, v), u);
}

void hkDisplayPlane::getWireframeGeometry(hkArray<hkVector4>& lines)
{
    hkVector4 k[4];
    corners(k);
    lines.clear();
    // The corners are not in order around the outline: 1-2 and 3-0 are the diagonals, the other
    // four pairs the edges.
    static const int pairs[6][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {1, 3}};
    for (const auto& p : pairs) {
        pushPair(lines, k[p[0]], k[p[1]]);
    }
}

void hkDisplayPlane::buildGeometry()
{
    hkTriangleGeometry& g = *freshGeometry();
    hkVector4 k[4];
    corners(k);
    for (const hkVector4& p : k) {
        g.m_vertices.pushBack(p);
    }
    g.m_vertices.pushBack(m_centre);
    // Index 4 is the centre pushed last; each triangle joins it to one edge and faces the side of
    // the normal.
    static const int tris[4][3] = {{2, 4, 3}, {0, 4, 2}, {1, 4, 0}, {3, 4, 1}};
    setTriangles(g, tris, 4);
}

// ---- capsule and cylinder ----

hkDisplayAxialGeometry::hkDisplayAxialGeometry(hkDisplayGeometryType type, const hkVector4& top,
                                               const hkVector4& bottom, float radius, int numSides,
                                               int numHeightSegments)
    : hkDisplayGeometry(type), m_top(top), m_bottom(bottom), m_radius(radius), m_numSides(numSides),
      m_numHeightSegments(numHeightSegments)
{
}

hkTriangleGeometry* hkDisplayAxialGeometry::startBuild()
{
    // The old mesh is replaced before the counts are checked, so unusable counts leave an empty
    // mesh instead of a stale one. Null tells the caller to stop before it divides by them.
    hkTriangleGeometry* g = freshGeometry();
    return m_numSides > 0 && m_numHeightSegments > 0 ? g : nullptr;
}

// ---- capsule ----

hkDisplayCapsule::hkDisplayCapsule() : hkDisplayAxialGeometry(HK_DISPLAY_CAPSULE, zero(), zero(), 0.0f, 0, 0) {}

hkDisplayCapsule::hkDisplayCapsule(const hkVector4& top, const hkVector4& bottom, float radius, int numSides,
                                   int numHeightSegments)
    : hkDisplayAxialGeometry(HK_DISPLAY_CAPSULE, top, bottom, radius, numSides, numHeightSegments)
{
}

void hkDisplayCapsule::buildGeometry()
{
    hkTriangleGeometry* built = startBuild();
    if (!built) {
        return;
    }
    hkTriangleGeometry& g = *built;
    const int s = m_numSides;
    const int m = m_numHeightSegments;
    const hkVector4& a = m_top;
    const hkVector4& b = m_bottom;
    // The local frame: origin at the middle, z along the axis.
    hkTransform frame;
    frame.setIdentity();
    hkVector4 origin = add(a, b);
    origin.mul4(0.5f);
    origin.v[3] = 0.0f;
    frame.setTranslation(origin);
    hkVector4 axis = sub(b, a);
    axis.v[3] = 0.0f;
    const float length = axis.length3();
    hkVector4 z = axis;
    z.normalize3();
    // An axis almost parallel to world z keeps the identity rotation, because its cross product
    // with z would nearly vanish; the capsule looks the same with its ends swapped. A zero length
    // also keeps it, as there is no axis to align to.
    if (length > 0.0f && std::fabs(z.v[2]) < 0.99999f) {
        hkVector4 y;
        y.setCross(z, hkVector4(0, 0, 1, 0));
        y.normalize3();
        hkVector4 x;
        x.setCross(y, z);
        frame.getRotation().getColumn(0) = x;
        frame.getRotation().getColumn(1) = y;
        frame.getRotation().getColumn(2) = z;
    }
    const float half = length * 0.5f;
    const float r = m_radius;
    // Rings per cap; an odd side count rounds down, so 5 sides give 2 rings.
    const int halfSides = s / 2;
    hkArray<hkVector4>& v = g.m_vertices;
    const auto put = [&](float px, float py, float pz) {
        v.pushBack(transformed(m_transform, transformed(frame, hkVector4(px, py, pz, 0.0f))));
    };
    const auto ring = [&](float radiusHere, float zHere) {
        for (int i = 0; i < s; ++i) {
            const float psi = float(i) / float(s) * kTwoPi;
            put(radiusHere * std::cos(psi), radiusHere * std::sin(psi), zHere);
        }
    };
    put(0.0f, 0.0f, r + half);
    // Runs from the ring nearest the pole down to k = 0, the full-radius ring where cap and body
    // meet. With 4 rings the angles are 67.5, 45, 22.5 and 0 degrees.
    for (int k = halfSides - 1; k >= 0; --k) {
        const float phi = float(k) / float(halfSides) * kHalfPi;
        ring(r * std::cos(phi), half + r * std::sin(phi));
    }
    // Inner body rings only: the two end rings belong to the caps, so a single height segment adds
    // none here.
    for (int k = m - 1; k >= 1; --k) {
        ring(r, -half + length * float(k) / float(m));
    }
    for (int k = 0; k < halfSides; ++k) {
        const float phi = -(float(k) / float(halfSides)) * kHalfPi;
        ring(r * std::cos(phi), -half + r * std::sin(phi));
    }
    put(0.0f, 0.0f, -(r + half));

    // With 8 sides and 2 height segments this is 1 + 8 = 9 rings, or 74 vertices with the two
    // poles.
    const int rings = (m - 1) + 2 * halfSides;
    for (int i = 0; i < s; ++i) {
        g.addTriangle(0, i + 1, (i + 1) % s + 1);
    }
    int u = 1;
    for (int k = 0; k + 1 < rings; ++k, u += s) {
        for (int j = 0; j < s; ++j) {
            const int gi = u + j;
            const int hi = u + (j + 1) % s;
            g.addTriangle(gi, gi + s, hi + s);
            g.addTriangle(hi, gi, hi + s);
        }
    }
    // The loop leaves u at the first vertex of the last ring, so u + s is the far pole: 65 and 73
    // for 8 sides and 9 rings.
    if (rings > 0) {
        for (int j = 0; j < s; ++j) {
            g.addTriangle(u + (j + 1) % s, u + j, u + s);
        }
    }
}

// ---- cylinder ----

hkDisplayCylinder::hkDisplayCylinder() : hkDisplayAxialGeometry(HK_DISPLAY_CYLINDER, zero(), zero(), 0.0f, 0, 0) {}

hkDisplayCylinder::hkDisplayCylinder(const hkVector4& top, const hkVector4& bottom, float radius, int numSides,
                                     int numHeightSegments)
    : hkDisplayAxialGeometry(HK_DISPLAY_CYLINDER, top, bottom, radius, numSides, numHeightSegments)
{
}

void hkDisplayCylinder::buildGeometry()
{
    hkTriangleGeometry* built = startBuild();
    if (!built) {
        return;
    }
    hkTriangleGeometry& g = *built;
    const int s = m_numSides;
    const int m = m_numHeightSegments;
    const hkVector4& a = m_top;
    const hkVector4& b = m_bottom;
    hkVector4 segment = sub(a, b);
    segment.v[3] = 0.0f;
    segment.mul4(1.0f / float(m));
    hkVector4 axis = sub(a, b);
    axis.v[3] = 0.0f;
    axis.normalize3();
    // The reference is chosen so that the axis has a component of at most about 0.87 along it,
    // which keeps the cross product well away from zero.
    hkVector4 reference(1, 0, 0, 0);
    if (std::fabs(axis.v[0]) > 0.5f) {
        reference.set(0, 1, 0, 0);
    } else if (std::fabs(axis.v[1]) > 0.5f) {
        reference.set(0, 0, 1, 0);
    }
    hkVector4 p;
    p.setCross(axis, reference);
    p.normalize3();
    p.mul4(m_radius);

    hkArray<hkVector4>& v = g.m_vertices;
    v.pushBack(b);
    hkVector4 top = b;
    top.addMul4(float(m), segment);
    v.pushBack(top);
    hkVector4 side = p;
    // Each side is a column of m + 1 vertices from bottom to top, after the two cap centres at 0
    // and 1. Column j therefore starts at 2 + j * (m + 1): with m = 2, column 3 starts at 11.
    for (int j = 0; j < s; ++j) {
        for (int k = 0; k <= m; ++k) {
            hkVector4 q = add(b, side);
            q.addMul4(float(k), segment);
            v.pushBack(q);
        }
        side = rotatedAbout(axis, kTwoPi / float(s), side);
    }
    for (int j = 0; j < s; ++j) {
        const int bj = 2 + j * (m + 1);
        // The last side joins back to column 0, which starts at index 2.
        const int bn = j + 1 < s ? bj + (m + 1) : 2;
        for (int i = 0; i < m; ++i) {
            g.addTriangle(bj + i, bn + i, bj + i + 1);
            g.addTriangle(bj + i + 1, bn + i, bn + i + 1);
        }
        // The bottom cap names the next column first and the top cap this one first, so both face
        // outward.
        g.addTriangle(0, bn, bj);
        g.addTriangle(1, bj + m, bn + m);
    }
}
