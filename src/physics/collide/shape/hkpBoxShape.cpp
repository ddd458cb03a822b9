/*
 * The convex radius is kept apart from the half extents: vertices leave it out, while the bounding
 * box and the ray cast add it on every axis. Corner ids tie the vertex methods together:
 * getCollisionSpheres lists the corners in id order, getSupportingVertex returns an id in w, and
 * convertVertexIdsToVertices turns ids back into vertices. castRay works in the box's own space
 * and uses the same bits 8, 4 and 2 to mark the axes on which a ray end lies outside.
 */
#include "physics/collide/shape/hkpBoxShape.h"

#include <cmath>

#include "physics/base/math/hkMathSse.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/shape/hkpBoxSupport.h"

namespace {
float cornerSign(uint32_t id, uint32_t bit)
{
    return (id & bit) ? -1.0f : 1.0f;
}
} // namespace

hkpBoxShape::hkpBoxShape(const hkVector4& halfExtents, float radius) : hkpConvexShape(HK_SHAPE_BOX, radius)
{
    setHalfExtents(halfExtents);
}

void hkpBoxShape::setHalfExtents(const hkVector4& h)
{
    float m = h.v[0] < h.v[1] ? h.v[0] : h.v[1];
    m = m < h.v[2] ? m : h.v[2];
    m_halfExtents.set(h.v[0], h.v[1], h.v[2], m);
}

void hkpBoxShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("BoxShape", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->endObject();
}

// On whole vectors, lane i: e = (|h.y c1_i| + |h.x c0_i|) + (|h.z c2_i| + extraRadius), the box
// t_i -+ e.
void calcAabbOfTransformedBox(const hkTransform& t, const hkVector4& h, float extraRadius, hkAabb& out)
{
    using namespace hkMathSse;
    // Each rotated half axis adds its magnitude to the extent, whatever its sign. With half
    // extents (1, 2, 3) and a quarter turn about z, column 0 is (0, 1, 0) and column 1 is (-1, 0,
    // 0), so e is (2, 1, 3) plus extraRadius.
    const hkRotation& r = t.getRotation();
    // Masking with 0x7FFFFFFF clears the sign bit of each lane, which gives the absolute value.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 half = load(h);
    const __m128 hx = _mm_shuffle_ps(half, half, 0x00), hy = _mm_shuffle_ps(half, half, 0x55),
                 hz = _mm_shuffle_ps(half, half, 0xAA);
    const __m128 ax = _mm_and_ps(_mm_mul_ps(hx, load(r.m_col0)), magnitude);
    const __m128 ay = _mm_and_ps(_mm_mul_ps(hy, load(r.m_col1)), magnitude);
    const __m128 az = _mm_and_ps(_mm_mul_ps(hz, load(r.m_col2)), magnitude);
    const __m128 e = _mm_add_ps(_mm_add_ps(ay, ax), _mm_add_ps(az, _mm_set1_ps(extraRadius)));
    const __m128 centre = load(t.m_translation);
    store(out.m_min, _mm_sub_ps(centre, e));
    store(out.m_max, _mm_add_ps(centre, e));
}

void hkpBoxShape::getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const
{
    calcAabbOfTransformedBox(localToWorld, m_halfExtents, m_radius + tolerance, out);
}

const hkVector4* hkpBoxShape::getCollisionSpheres(hkVector4* buffer) const
{
    for (uint32_t k = 0; k < 8; ++k) {
        // Bit 0 of an id is unused, so ids step by two: k = 5 gives id 10 = 8 + 2, the corner with
        // x and z negative. The buffer needs room for eight vectors.
        const uint32_t id = k * 2;
        buffer[k].set(cornerSign(id, 8) * m_halfExtents.v[0], cornerSign(id, 4) * m_halfExtents.v[1],
                      cornerSign(id, 2) * m_halfExtents.v[2], m_radius);
    }
    return buffer;
}

// Both run on packed lanes and write the vertex in one store (the GSK and penetration-depth
// solvers call them in their inner loops and read the vertex back whole): the bit operations of
// the sign copy and the lane-wise products are those of the scalar formulas, to the bit.
void hkpBoxShape::getSupportingVertex(const hkVector4& direction, hkVector4& out) const
{
    hkMathSse::store(out, hkpBoxSupport::corner(hkMathSse::load(m_halfExtents), hkMathSse::load(direction)));
}

hkVector4* hkpBoxShape::convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const
{
    using namespace hkMathSse;
    const __m128 h = load(m_halfExtents);
    // _mm_set_epi32 takes the highest lane first, so lanes x, y, z test bits 8, 4, 2.
    const __m128i bits = _mm_set_epi32(0, 2, 4, 8);
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
    for (int i = 0; i < count; ++i) {
        const uint32_t id = ids[i];
        const __m128i set = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(int(id)), bits), bits);
        // w's bit test is of 0 and always true there; the select below replaces that lane
        const __m128 sign = select(_mm_castsi128_ps(set), minusOne, one);
        const __m128 corner = _mm_mul_ps(sign, h);
        // The id goes into the low mantissa bits of 0.5f, in the same form as
        // hkpBoxSupport::corner: id 10 gives 0x3f00000a.
        store(*out, select(xyzMask(), corner, _mm_castsi128_ps(_mm_set_epi32(int(0x3f000000u | id), 0, 0, 0))));
        ++out;
    }
    // Points one past the last vertex written, so a caller can go on appending; a count of 0
    // returns out unchanged.
    return out;
}

bool hkpBoxShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcBox");
    float e[3];
    for (int a = 0; a < 3; ++a) {
        e[a] = m_halfExtents.v[a] + m_radius;
    }
    static const int axisBit[3] = {8, 4, 2};
    int plusFrom = 0, minusFrom = 0, plusTo = 0, minusTo = 0;
    for (int a = 0; a < 3; ++a) {
        const float f = input.m_from.v[a];
        const float t = input.m_to.v[a];
        // A point exactly on a face counts as outside it, so a ray that starts on the surface can
        // still hit, at fraction 0.
        plusFrom |= f >= e[a] ? axisBit[a] : 0;
        minusFrom |= f <= -e[a] ? axisBit[a] : 0;
        plusTo |= t >= e[a] ? axisBit[a] : 0;
        minusTo |= t <= -e[a] ? axisBit[a] : 0;
    }
    bool hit = false;
    // A ray with both ends beyond the same face cannot reach the box. The last term demands a
    // start outside at least one face, which also ensures that a reported hit has had its normal
    // set.
    if ((plusFrom & plusTo) == 0 && (minusFrom & minusTo) == 0 && (plusFrom | minusFrom) != 0) {
        float tmin = 0.0f;
        // Starting from the incoming fraction discards hits farther away than one already found.
        float tmax = output.m_hitFraction;
        hkVector4 normal;
        normal.setZero4();
        bool miss = false;
        for (int pass = 0; pass < 2 && !miss; ++pass) {
            const float s = pass == 0 ? 1.0f : -1.0f;
            const int fromCode = pass == 0 ? plusFrom : minusFrom;
            const int toCode = pass == 0 ? plusTo : minusTo;
            for (int a = 2; a >= 0; --a) {
                const int bit = axisBit[a];
                if (((fromCode | toCode) & bit) == 0) {
                    continue;
                }
                const float dFrom = s * input.m_from.v[a] - e[a];
                const float dTo = s * input.m_to.v[a] - e[a];
                // The divisor is never 0 here: the test above ruled out both ends beyond this face
                // and the skip ruled out neither, so one distance is negative and the other is
                // not. With e = 1, a ray from 4 to 0 has distances 3 and -1, so t = 0.75.
                const float t = dFrom / (dFrom - dTo);
                if (fromCode & bit) {
                    // Starting beyond the face means the ray enters through it, and the latest
                    // entry decides the hit. On equal fractions the face handled later supplies
                    // the normal, so at an edge between +x and +z it is x.
                    if (t >= tmin) {
                        tmin = t;
                        normal.setZero4();
                        normal.v[a] = s;
                    }
                } else if (t <= tmax) {
                    tmax = t;
                }
                // Leaving one slab before entering another means the ray passes the box by; equal
                // values still count as a hit.
                if (tmax < tmin) {
                    miss = true;
                    break;
                }
            }
        }
        if (!miss) {
            output.m_normal = normal;
            output.m_hitFraction = tmin;
            output.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
            hit = true;
        }
    }
    hkMonitorStream::timerEnd("Et");
    return hit;
}
