/*
 * Computes welding words for mesh triangles and the transforms that bound a rotating body's sweep.
 * For welding, each edge of a triangle queries the tree around its start vertex, buildEdgeQuad
 * keeps the triangles that share the edge, and the angle between the two normals is reduced to a
 * five-bit sector packed into the word. The sweep part blends the two end poses at chosen
 * fractions of the step and stores an expansion factor in each translation's w. Both parts work on
 * arguments supplied by the caller; the one file-level variable is the degeneracy tolerance.
 */
#include "physics/agents/primitive/hkpCollideGeometryUtil.h"

#include <cmath>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkMath.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

namespace hkpCollideGeometryUtil {

namespace {
// Compared with the squared length of an edge cross product, not with an area: legs of 0.01 and
// 0.01 give 1e-4, squared 1e-8, which counts as degenerate.
float g_degenerateTolerance = 1e-7f;

// There is no tolerance, so neighbours are recognised only when their shared vertices hold the
// same coordinates.
bool sameXyz(const hkVector4& a, const hkVector4& b)
{
    hkVector4 d;
    d.setSub4(a, b);
    return d.lengthSquared3() == 0.0f;
}
} // namespace

uint16_t setWeldingEdgeBits(uint16_t word, int edge, int value)
{
    // Edge 0 takes bits 0 to 4, edge 1 bits 5 to 9 and edge 2 bits 10 to 14; bit 15 is left as it
    // was. Value 15 on edge 1 becomes 480. The old field is cleared first, so an edge can be
    // written more than once.
    const int shift = 5 * edge;
    return uint16_t((word & ~(31u << shift)) | ((uint32_t(value) & 31u) << shift));
}

void calcTriangleNormal(const hkVector4& a, const hkVector4& b, const hkVector4& c, hkVector4& out)
{
    hkVector4 e0, e1;
    e0.setSub4(b, a);
    e1.setSub4(c, b);
    out.setCross(e0, e1);
    const float len2 = out.lengthSquared3();
    if (len2 > 0.0f) {
        out.mul4(1.0f / std::sqrt(len2));
    } else {
        out.setZero4();
    }
    out.v[3] = 0.0f;
}

// The cross product is tested at two corners because rounding can differ between them. The last
// test forms the squared cross length at v1 from dot products and rejects only an exact zero.
bool isDegenerateTriangle(const hkVector4& v0, const hkVector4& v1, const hkVector4& v2, float tolerance)
{
    hkVector4 a, b, c;
    a.setSub4(v0, v1);
    b.setSub4(v0, v2);
    c.setCross(a, b);
    if (c.lengthSquared3() < tolerance) {
        return true;
    }
    hkVector4 d, e;
    d.setSub4(v1, v0);
    e.setSub4(v1, v2);
    c.setCross(d, e);
    if (c.lengthSquared3() < tolerance) {
        return true;
    }
    hkVector4 f, g;
    f.setSub4(v0, v1);
    g.setSub4(v2, v1);
    const float dot = g.dot3(f);
    return f.lengthSquared3() * g.lengthSquared3() - dot * dot == 0.0f;
}

// count must be at least 1, since the first point is read before the loop. The stride is in bytes,
// so the points may sit inside larger records.
void calcAabbOfPoints(const float* first, int count, int strideBytes, hkVector4& outMin, hkVector4& outMax)
{
    outMin.set(first[0], first[1], first[2], 0.0f);
    outMax = outMin;
    const char* p = reinterpret_cast<const char*>(first);
    for (int i = 1; i < count; ++i) {
        const float* q = reinterpret_cast<const float*>(p + i * strideBytes);
        for (int k = 0; k < 3; ++k) {
            outMin.v[k] = q[k] < outMin.v[k] ? q[k] : outMin.v[k];
            outMax.v[k] = q[k] > outMax.v[k] ? q[k] : outMax.v[k];
        }
    }
}

int buildEdgeQuad(const hkVector4* triangle, const hkVector4* neighbour, int edge, EdgeQuad& quad, int indexMap[3])
{
    // Points 0 and 1 are the edge, point 2 is the triangle's own third vertex, and slot 3 takes
    // the first neighbour vertex that is off the edge. A result of 4 means exactly one such
    // vertex; with 3, slot 3 is not written.
    for (int i = 0; i < 3; ++i) {
        quad.m_points[i] = triangle[(edge + i) % 3];
    }
    int n = 3;
    for (int i = 0; i < 3; ++i) {
        indexMap[i] = -1;
        if (sameXyz(neighbour[i], quad.m_points[0])) {
            indexMap[i] = 0;
        } else if (sameXyz(neighbour[i], quad.m_points[1])) {
            indexMap[i] = 1;
        } else if (n < 4) {
            quad.m_points[n] = neighbour[i];
            ++n;
        } else {
            ++n; // a third vertex off the edge: no shared edge
        }
    }
    return n;
}

float calcEdgeAngle(const EdgeQuad& quad, float& sine, float& cosine)
{
    const hkVector4* p = quad.m_points;
    hkVector4 n1, n2;
    calcTriangleNormal(p[0], p[1], p[2], n1);
    // The edge is walked backwards for the neighbour, so two consistently wound triangles in one
    // plane get equal normals and angle 0. A neighbour folded down, away from the normal, gives a
    // positive sine; one folded up gives a negative sine.
    calcTriangleNormal(p[1], p[0], p[3], n2);
    hkVector4 e;
    e.setSub4(p[1], p[0]);
    e.normalize4();
    hkVector4 en1;
    en1.setCross(e, n1);
    sine = n2.dot3(en1);
    cosine = n1.dot3(n2);
    return hkAtan2Approx(sine, cosine);
}

int sectorOfAngle(float angle)
{
    for (int i = 0; i <= 30; ++i) {
        const float c = float(i) * 0.20943952f - 3.1415927f;
        if (angle <= c) {
            // Rounds towards sector 15 from both sides: 0.3 lies between boundaries 16 and 17 and
            // gives 16, while -0.3 lies between 13 and 14 and gives 14. An angle above the last
            // boundary falls through to 31, which still fits in five bits.
            return (angle > 0.0f && angle != c) ? i - 1 : i;
        }
    }
    return 31;
}

int quantizeWeldingAngle(const EdgeQuad& quad)
{
    float s, c;
    return sectorOfAngle(calcEdgeAngle(quad, s, c));
}

void calcEdgeWeldingAngle(bool& ok, const hkpBvTreeShape* tree, const hkpShapeContainer* container,
                          const hkVector4* triangle, uint32_t key, int edge, uint16_t& weldingInfo,
                          bool failOnNeighbour)
{
    hkAabb box;
    const hkVector4& v = triangle[edge];
    // A triangle sharing the edge also contains its start vertex, so a tiny box around that vertex
    // is enough to find it.
    box.m_min.set(v.v[0] - 0.0001f, v.v[1] - 0.0001f, v.v[2] - 0.0001f, v.v[3]);
    box.m_max.set(v.v[0] + 0.0001f, v.v[1] + 0.0001f, v.v[2] + 0.0001f, v.v[3]);
    hkArray<uint32_t> hits;
    hits.reserve(128);
    tree->queryAabb(box, hits);
    ok = true;
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    // Each match overwrites the edge's bits, so with several neighbours the one earliest in the
    // hit list decides. The buffer is used again for each child, after its vertices have been
    // copied.
    for (int i = hits.getSize() - 1; i >= 0; --i) {
        if (hits[i] == key) {
            continue;
        }
        const hkpShape* child = container->getChildShape(hits[i], buffer);
        if (!child || child->getType() != HK_SHAPE_TRIANGLE) {
            continue;
        }
        const auto* t = static_cast<const hkpTriangleShape*>(child);
        const hkVector4 nv[3] = {t->m_vertexA, t->m_vertexB, t->m_vertexC};
        EdgeQuad quad;
        int map[3];
        if (buildEdgeQuad(triangle, nv, edge, quad, map) == 4) {
            if (failOnNeighbour) {
                ok = false;
            }
            weldingInfo = setWeldingEdgeBits(weldingInfo, edge, quantizeWeldingAngle(quad));
        }
    }
}

uint16_t calcTriangleWeldingInfo(const hkpBvTreeShape* tree, const hkpShapeContainer* container, uint32_t key,
                                 bool isNotTwoSided)
{
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    const hkpShape* shape = container->getChildShape(key, buffer);
    if (!shape || shape->getType() != HK_SHAPE_TRIANGLE) {
        return 0;
    }
    const auto* t = static_cast<const hkpTriangleShape*>(shape);
    const hkVector4 v[3] = {t->m_vertexA, t->m_vertexB, t->m_vertexC};
    if (isDegenerateTriangle(v[0], v[1], v[2], g_degenerateTolerance)) {
        return 0;
    }
    uint16_t info = 0;
    for (int e = 0; e < 3; ++e) {
        // An edge without a neighbour leaves its five bits at 0.
        bool ok;
        calcEdgeWeldingAngle(ok, tree, container, v, key, e, info, isNotTwoSided);
    }
    return info;
}

void calcTransformAtFraction(const hkSweptTransform& swept, float f, hkTransform& out)
{
    hkQuaternion q;
    for (int i = 0; i < 4; ++i) {
        // A linear blend shortens the quaternion, so it is normalised before the rotation matrix
        // is built.
        q.m_vec.v[i] = swept.m_rotation0.m_vec.v[i] * (1.0f - f) + swept.m_rotation1.m_vec.v[i] * f;
    }
    q.normalize();
    out.m_rotation.set(q);
    hkVector4 centre, local;
    for (int k = 0; k < 3; ++k) {
        centre.v[k] = swept.m_centerOfMass0.v[k] * (1.0f - f) + swept.m_centerOfMass1.v[k] * f;
    }
    centre.v[3] = 0.0f;
    // The centre of mass is what moves in a straight line. Subtracting its rotated local offset
    // gives the body origin, so the rotation turns about the centre of mass.
    local.setRotatedDir(out.m_rotation, swept.m_centerOfMassLocal);
    out.m_translation.setSub4(centre, local);
    out.m_translation.v[3] = 0.0f;
}

void calcSweptTransformSet(const hkMotionState& motion, hkpSweptTransformSet& out)
{
    const hkSweptTransform& swept = motion.m_sweptTransform;
    // Only the address is kept, so the motion state must outlive the set.
    out.m_motionState = &motion;
    out.m_inverseCurrent.setInverse(motion.m_transform);
    // The w lanes carry scalars: a time t maps to the fraction k * (t - t0) of the sweep, and r is
    // compared with angles in radians. With k = 0 the set stays empty and only the start transform
    // is filled.
    const float t0 = swept.m_centerOfMass0.v[3];
    const float k = swept.m_centerOfMass1.v[3];
    const float r = motion.m_deltaAngle.v[3];
    calcTransformAtFraction(swept, 0.0f, out.m_startTransform);
    out.m_startTransform.m_translation.v[3] = t0;
    out.m_numTransforms = 0;
    if (k == 0.0f) {
        return;
    }
    if (r <= 0.3926991f) {
        out.m_transforms[0] = out.m_startTransform;
        // 1 - r * r / 2 approximates cos(r), so the start pose is enlarged to cover the whole
        // turn. At the limit r = 0.3927 the factor is about 1.084.
        out.m_transforms[0].m_translation.v[3] = 1.0f / (1.0f - r * r / 2.0f);
        out.m_numTransforms = 1;
        return;
    }
    if (r <= 0.7853982f) {
        // The middle pose needs to cover only half the turn to each side, hence r * r / 8. The
        // time expression works out to a fraction of about 0.5.
        calcTransformAtFraction(swept, k * ((0.5f / k + t0) - t0), out.m_transforms[0]);
        out.m_transforms[0].m_translation.v[3] = 1.0f / (1.0f - r * r / 8.0f);
        out.m_numTransforms = 1;
        return;
    }
    // Poses sit at the odd multiples of 1 / n, each covering at most pi / 8 to either side, for
    // which 1.0824 is about 1 / cos(pi / 8). For r = 1.2, n is about 4.06, so j = 1 and 3 give
    // fractions near 0.25 and 0.74.
    const float n = (r + 0.3926991f) / 0.3926991f;
    for (int j = 1; float(j) < n && out.m_numTransforms < hkpSweptTransformSet::MAX_TRANSFORMS; j += 2) {
        hkTransform& t = out.m_transforms[out.m_numTransforms++];
        calcTransformAtFraction(swept, k * ((float(j) * (1.0f / n) * (1.0f / k) + t0) - t0), t);
        t.m_translation.v[3] = 1.0824f;
    }
}

} // namespace hkpCollideGeometryUtil
