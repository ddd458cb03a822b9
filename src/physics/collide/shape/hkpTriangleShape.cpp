/*
 * Answers collision queries for a single triangle that may be swept along an extrusion vector, and
 * adjusts contact normals at its edges. Vertex ids tie the methods together: 0 to 2 are the
 * corners, 3 to 5 the same corners moved by the extrusion. getSupportingVertex packs such an id
 * into w, convertVertexIdsToVertices turns ids back into points, and weldContactPoint uses them to
 * find the edge touched. The ray test is static and takes its corners as arguments, so it needs no
 * shape object.
 */
#include "physics/collide/shape/hkpTriangleShape.h"

#include <cmath>

#include "physics/base/math/hkMathSse.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/util/hkpTriangleUtil.h"

namespace {
// Whether the point p = (1 - t) from + t to lies on the inner side of the three edges: for every
// corner k, n . ((corner k - p) x (corner k+1 - p)) >= tol. The three edges are taken at once, one
// a lane, each lane formed with the same operations in the same order as one edge alone, so the
// outcome is that of the edges taken one by one to the bit.
bool insideEdges(const hkVector4& a, const hkVector4& b, const hkVector4& c, const hkVector4& n, float tol,
                 const hkVector4& from, const hkVector4& to, float t)
{
    const __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - t), hkMathSse::load(from)),
                                _mm_mul_ps(_mm_set1_ps(t), hkMathSse::load(to)));
    // corners' x, y and z across lanes 0-2 (corner a, b, c)
    __m128 x, y, z;
    // Turns three corner vectors into one register per axis, so that lane k of each register
    // belongs to corner k.
    hkMathSse::transpose(hkMathSse::load(a), hkMathSse::load(b), hkMathSse::load(c), x, y, z);
    const __m128 ux = _mm_sub_ps(x, _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0)));
    const __m128 uy = _mm_sub_ps(y, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m128 uz = _mm_sub_ps(z, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)));
    // the next corner's, in the same lanes
    const __m128 wx = _mm_shuffle_ps(ux, ux, _MM_SHUFFLE(3, 0, 2, 1));
    // Lanes (a, b, c) become (b, c, a), which pairs each corner with the next one; the last pair
    // closes the loop from c to a.
    const __m128 wy = _mm_shuffle_ps(uy, uy, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 wz = _mm_shuffle_ps(uz, uz, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(uy, wz), _mm_mul_ps(uz, wy));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(uz, wx), _mm_mul_ps(ux, wz));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(ux, wy), _mm_mul_ps(uy, wx));
    const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(n.v[0]), cx), _mm_mul_ps(_mm_set1_ps(n.v[1]), cy)),
                                _mm_mul_ps(_mm_set1_ps(n.v[2]), cz));
    // The mask drops the unused fourth lane. A NaN compares false, so such a point counts as
    // outside.
    return (_mm_movemask_ps(_mm_cmpge_ps(d, _mm_set1_ps(tol))) & 7) == 7;
}

// Both tables are indexed by vertex id: id 4 is corner 1 with the extrusion added once.
const int s_idCorner[6] = {0, 1, 2, 0, 1, 2};
const float s_idExtrusion[6] = {0, 0, 0, 1, 1, 1};

int cornerOf(uint16_t id)
{
    // Ids of 6 and above fall back to corner 0, which keeps the table access in range.
    return id < 6 ? s_idCorner[id] : 0;
}

// Scales x, y, z by 1/|v| (all four lanes), leaving zero for a zero-length vector.
void normalizeOrZero(hkVector4& v)
{
    const float l2 = v.lengthSquared3();
    v.mul4(l2 > 0.0f ? hkMath::sqrtInverse(l2) : 0.0f);
}
} // namespace

hkpTriangleShape::hkpTriangleShape(float radius, uint16_t weldingInfo, uint8_t weldingType)
    : hkpConvexShape(HK_SHAPE_TRIANGLE, radius), m_weldingInfo(weldingInfo), m_weldingType(weldingType),
      m_isExtruded(0)
{
    // A zero extrusion lets the box and support code below run without testing m_isExtruded.
    m_vertexA.setZero4();
    m_vertexB.setZero4();
    m_vertexC.setZero4();
    m_extrusion.setZero4();
}

hkpTriangleShape::hkpTriangleShape(const hkVector4& a, const hkVector4& b, const hkVector4& c, float radius)
    : hkpTriangleShape(radius)
{
    m_vertexA = a;
    m_vertexB = b;
    m_vertexC = c;
}

void hkpTriangleShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("TriangleShp", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->endObject();
}

void hkpTriangleShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    hkVector4 p[3];
    p[0].setTransformedPos(t, m_vertexA);
    p[1].setTransformedPos(t, m_vertexB);
    p[2].setTransformedPos(t, m_vertexC);
    out.m_min = p[0];
    out.m_max = p[0];
    for (int k = 1; k < 3; ++k) {
        for (int i = 0; i < 4; ++i) {
            out.m_min.v[i] = p[k].v[i] < out.m_min.v[i] ? p[k].v[i] : out.m_min.v[i];
            out.m_max.v[i] = p[k].v[i] > out.m_max.v[i] ? p[k].v[i] : out.m_max.v[i];
        }
    }
    hkVector4 e;
    // The box is joined with a copy of itself shifted by the extrusion. On an axis with min 0, max
    // 2 and shift -3, the copy spans -3 to -1 and the union -3 to 2, before the radius and
    // tolerance are added.
    e.setRotatedDir(t.getRotation(), m_extrusion);
    e.v[3] = 0.0f;
    const float grow = m_radius + tolerance;
    for (int i = 0; i < 4; ++i) {
        const float lo = out.m_min.v[i] + e.v[i];
        const float hi = out.m_max.v[i] + e.v[i];
        out.m_min.v[i] = (lo < out.m_min.v[i] ? lo : out.m_min.v[i]) - grow;
        out.m_max.v[i] = (hi > out.m_max.v[i] ? hi : out.m_max.v[i]) + grow;
    }
}

// Tests the flat face only; neither the radius nor the extrusion is passed on.
bool hkpTriangleShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    return castRayOnCorners(m_vertexA, m_vertexB, m_vertexC, input, output);
}

bool hkpTriangleShape::castRayOnCorners(const hkVector4& a, const hkVector4& b, const hkVector4& c,
                                        const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output)
{
    hkMonitorStream::timerBegin("TtrcTriangle");
    bool hit = false;
    hkVector4 ab, ac, n;
    ab.setSub4(b, a);
    ac.setSub4(c, a);
    // The normal is left unnormalized, so the two plane distances below share the scale |n|, which
    // cancels in their ratio.
    n.setCross(ab, ac);
    const float nA = n.dot3(a);
    const float dFrom = n.dot3(input.m_from) - nA;
    const float dTo = n.dot3(input.m_to) - nA;
    // Distances 3 and -1 give t = 3 / 4 = 0.75. A ray starting on the plane counts, one that only
    // ends on it does not, and one lying in it is skipped, so the divisor is never zero. A
    // degenerate triangle has n = 0 and fails here as well.
    if (dFrom * dTo < 0.0f || (dFrom == 0.0f && dTo != 0.0f)) {
        const float t = dFrom / (dFrom - dTo);
        // m_hitFraction is also an input: the caller must set it to the farthest fraction wanted,
        // and a hit at exactly that fraction is not taken.
        if (t < output.m_hitFraction) {
            const float n2 = n.lengthSquared3();
            // The three edge values sum to n2, so scaling by n2 makes the slack independent of
            // triangle size. With n = (0, 0, 4) n2 is 16 and tol is -0.0016. The slack keeps rays
            // from slipping between triangles that share an edge.
            const float tol = -0.0001f * n2;
            const bool inside = insideEdges(a, b, c, n, tol, input.m_from, input.m_to, t);
            if (inside) {
                output.m_hitFraction = t;
                // The normal faces the side the ray starts on, so both sides can be hit; a start
                // exactly on the plane gets -n.
                if (dFrom > 0.0f) {
                    output.m_normal.set(n.v[0], n.v[1], n.v[2], 0.0f);
                } else {
                    output.m_normal.set(-n.v[0], -n.v[1], -n.v[2], -0.0f);
                }
                output.m_normal.mul4(n2 > 0.0f ? hkMath::sqrtInverse(n2) : 0.0f);
                // A triangle has no children, so its level gets the invalid key; a parent such as
                // hkpTransformShape writes its own key one level up.
                output.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
                hit = true;
            }
        }
    }
    hkMonitorStream::timerEnd("Et");
    return hit;
}

// The buffer needs room for three spheres, or six when extruded. They are stored in vertex id
// order with the radius in w.
const hkVector4* hkpTriangleShape::getCollisionSpheres(hkVector4* buffer) const
{
    for (int k = 0; k < 3; ++k) {
        const hkVector4& v = getVertex(k);
        buffer[k].set(v.v[0], v.v[1], v.v[2], m_radius);
        if (m_isExtruded) {
            buffer[k + 3].set(v.v[0] + m_extrusion.v[0], v.v[1] + m_extrusion.v[1], v.v[2] + m_extrusion.v[2],
                              m_radius);
        }
    }
    return buffer;
}

// Ties go to B over C, and A wins only when strictly larger. With dots 1, 4, 4 for A, B, C the id
// is 1, and an extrusion pointing along the direction makes it 4. The radius is not added to the
// point.
void hkpTriangleShape::getSupportingVertex(const hkVector4& direction, hkVector4& out) const
{
    const float dA = direction.dot3(m_vertexA);
    const float dB = direction.dot3(m_vertexB);
    const float dC = direction.dot3(m_vertexC);
    uint32_t id = 1;
    float best = dB;
    if (dC > dB) {
        id = 2;
        best = dC;
    }
    if (dA > best) {
        id = 0;
    }
    out = getVertex(int(id));
    if (m_extrusion.dot3(direction) > 0.0f) {
        out.add4(m_extrusion);
        id += 3;
    }
    // Must come last, since copying the corner and adding the extrusion both write w.
    out.v[3] = hkVertexIdToW(id);
}

// An id out of range yields corner 0 but keeps its own value in w. The returned pointer is one
// past the last vertex written, so calls can be chained.
hkVector4* hkpTriangleShape::convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const
{
    for (int i = 0; i < count; ++i) {
        const uint16_t id = ids[i];
        const int k = id < 6 ? id : 0;
        out->setAddMul4(getVertex(s_idCorner[k]), m_extrusion, s_idExtrusion[k]);
        out->v[3] = hkVertexIdToW(id);
        ++out;
    }
    return out;
}

void hkpTriangleShape::getCentre(hkVector4& out) const
{
    out.setAdd4(m_vertexA, m_vertexB);
    out.add4(m_vertexC);
    out.mul4(0.33333334f);
}

int hkpTriangleShape::weldContactPoint(uint16_t* ids, uint8_t& numIds, hkVector4& position,
                                       const hkTransform* triangleTransform, const hkpConvexShape* otherShape,
                                       const hkTransform* otherTransform, hkVector4& separatingNormal) const
{
    // Without welding the ids and normal stay untouched. Past this point numIds and ids may be
    // rewritten even when the contact is then accepted unmodified or rejected.
    if (m_weldingType == hkpWeldingUtility::WELDING_TYPE_NONE) {
        return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
    }
    // The edge the contact lies on: a single id names the edge starting at its corner; two or
    // three ids are reduced to the two corners of one edge.
    int i = cornerOf(ids[0]);
    if (numIds > 1) {
        int j = cornerOf(ids[1]);
        if (numIds == 3) {
            if (ids[0] + ids[1] + ids[2] == 3) {
                return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED; // the face itself
            }
            // Two ids can share a corner on an extruded triangle: for 0, 3, 1 the first two both
            // mean corner 0, so the third supplies the other end.
            if (j == i) {
                j = cornerOf(ids[2]);
            }
            numIds = 2;
            ids[0] = uint16_t(i);
            ids[1] = uint16_t(j);
        }
        // Edges are named by their starting corner. For corners 0 and 2, corner 1 follows 0, so
        // the edge must start at 2 and k becomes 0.
        if ((i + 1) % 3 != j) {
            i = j;
        }
    }
    const int k = (i + 1) % 3;

    const hkRotation& r = triangleTransform->getRotation();
    hkVector4 n;
    calcTriangleNormal(m_vertexA, m_vertexB, m_vertexC, n);
    hkVector4 localN;
    localN.setRotatedInverseDir(r, separatingNormal);
    const float cosA = n.dot3(localN);
    // The separation is projected onto the face normal: 0.05 at a cosine of 0.8 becomes 0.04.
    // Taking the absolute cosine keeps the sign of the separation, so a penetration stays
    // negative.
    const float dist = std::fabs(cosA) * separatingNormal.v[3];

    hkVector4 e;
    e.setSub4(getVertex(k), getVertex(i));
    normalizeOrZero(e);
    hkVector4 p;
    // e, n and p are mutually perpendicular, so turning n towards p swings it about the edge.
    p.setCross(e, n);

    // Each edge has five bits, edge 0 lowest. With m_weldingInfo 0x0C43 the edges 0, 1 and 2
    // select rows 3, 2 and 3.
    const hkpWeldingUtility::SectorRow& row = weldingSectorTable[(m_weldingInfo >> (5 * i)) & 31];

    // One-sided welding has a single limit angle: a normal on the allowed side passes as it is,
    // any other is replaced by the limit direction. With m_snap0Cos 0.9 in the anticlockwise case,
    // a cosine of 0.95 passes and 0.7 is snapped.
    if (m_weldingType == hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE ||
        m_weldingType == hkpWeldingUtility::WELDING_TYPE_CLOCKWISE) {
        const bool anticlockwise = m_weldingType == hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE;
        float cs, sn;
        if (anticlockwise) {
            if (row.m_snap0Cos <= cosA) {
                return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
            }
            cs = row.m_snap0Cos;
            sn = row.m_snap0Sin;
        } else {
            if (cosA <= row.m_snap1Cos) {
                return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
            }
            cs = row.m_snap1Cos;
            sn = row.m_snap1Sin;
        }
        hkVector4 m;
        for (int c = 0; c < 4; ++c) {
            m.v[c] = n.v[c] * cs + p.v[c] * sn;
        }
        normalizeOrZero(m);
        hkVector4 mW;
        mW.setRotatedDir(r, m);
        mW.v[3] = 0.0f;
        // Here the distance of the contact point from the plane of the base triangle is measured
        // too, and the smaller value wins: -0.02 against 0.01 reports -0.02. This path returns
        // before the centre test below.
        if (m_isExtruded) {
            const float s = anticlockwise ? 1.0f : -1.0f;
            hkVector4 local;
            local.setTransformedInversePos(*triangleTransform, position);
            hkVector4 rel;
            rel.setSub4(local, m_vertexA);
            hkVector4 sn3;
            sn3.setMul4(s, n);
            const float d = rel.dot3(sn3);
            const float newDist = d < dist ? d : dist;
            separatingNormal.set(mW.v[0], mW.v[1], mW.v[2], newDist);
            return WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED;
        }
        hkVector4 centreLocal, centre;
        otherShape->getCentre(centreLocal);
        centre.setTransformedPos(*otherTransform, centreLocal);
        hkVector4 rel;
        rel.setSub4(position, centre);
        // Rejects the contact when the other shape's centre lies behind the contact point as seen
        // along the snapped normal, because that normal would then push the shape the wrong way.
        if (rel.dot3(mW) > 0.0f) {
            return WELD_RESULT_REJECT_CONTACT_POINT;
        }
        separatingNormal.set(mW.v[0], mW.v[1], mW.v[2], dist);
        return WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED;
    }

    // two-sided
    const hkpWeldingUtility::SectorType sector = hkpWeldingUtility::getSector(row, cosA);
    if (sector == hkpWeldingUtility::ACCEPT_0 || sector == hkpWeldingUtility::ACCEPT_1) {
        return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
    }
    if (sector == hkpWeldingUtility::REJECT) {
        return WELD_RESULT_REJECT_CONTACT_POINT;
    }
    const float cs = sector == hkpWeldingUtility::SNAP_0 ? row.m_snap0Cos : row.m_snap1Cos;
    const float sn = sector == hkpWeldingUtility::SNAP_0 ? row.m_snap0Sin : row.m_snap1Sin;
    hkVector4 m;
    for (int c = 0; c < 4; ++c) {
        m.v[c] = n.v[c] * cs + p.v[c] * sn;
    }
    normalizeOrZero(m);
    // Only the part of the contact normal across the edge is snapped; its tilt along the edge is
    // kept by projecting it onto the plane of e and m. Components 0.6 along e and 0.45 along m
    // have length 0.75 and normalize to 0.8 and 0.6. The one-sided branch drops this tilt.
    const float ne = localN.dot3(e);
    const float nm = localN.dot3(m);
    hkVector4 np;
    for (int c = 0; c < 4; ++c) {
        np.v[c] = e.v[c] * ne + m.v[c] * nm;
    }
    normalizeOrZero(np);
    hkVector4 npW;
    npW.setRotatedDir(r, np);
    separatingNormal.set(npW.v[0], npW.v[1], npW.v[2], dist);
    return WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED;
}
