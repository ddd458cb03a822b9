/*
 * Builds ray inputs and seeded random values for shape tests, and compares vectors component by
 * component. One engine serves the draws of a Random object, so the values a test sees depend on
 * its seed and on the order of its calls.
 */
#pragma once
// Small helpers shared by the shape tests: rays, bit patterns, seeded random vectors and
// transforms, and a collector that records every hit.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkTransform.h"
#include "physics/collide/shape/hkpShape.h"

namespace shape_test {

inline hkpShapeRayCastInput ray(const hkVector4& from, const hkVector4& to)
{
    hkpShapeRayCastInput in;
    in.m_from = from;
    in.m_to = to;
    return in;
}

inline uint32_t bits(float f)
{
    uint32_t u;
    // Copying the bytes keeps the sign of zero visible: -0.0f gives 0x80000000, although it equals
    // 0.0f under ==.
    std::memcpy(&u, &f, 4);
    return u;
}

class Random {
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_engine); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_engine); }
    hkVector4 vector(float lo, float hi) { return hkVector4(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)); }
    hkVector4 direction()
    {
        for (;;) {
            hkVector4 d = vector(-1, 1);
            const float l = d.length3();
            // Points outside the unit ball are redrawn so that the cube's corners are not
            // favoured; very short ones are redrawn to keep the division well conditioned.
            if (l > 0.1f && l <= 1.0f) {
                d.mul4(1.0f / l);
                d.v[3] = 0.0f;
                return d;
            }
        }
    }
    hkTransform transform(float span)
    {
        hkVector4 axis = direction();
        hkQuaternion q(axis, uniform(-3.0f, 3.0f));
        return hkTransform(q, vector(-span, span));
    }

private:
    std::mt19937 m_engine;
};

class RecordingRayCollector : public hkpRayHitCollector {
public:
    struct Hit {
        const hkpCdBody* body;
        hkpShapeKey key;
        float fraction;
        int extraInfo;
        hkVector4 normal;
    };
    std::vector<Hit> hits;
    void addRayHit(const hkpCdBody& body, const hkpShapeRayCastOutput& out) override
    {
        // The body is kept by address, so it may be followed only while that body lives; the other
        // fields are copies.
        hits.push_back({&body, body.m_shapeKey, out.m_hitFraction, out.m_extraInfo, out.m_normal});
    }
};

inline bool near3(const hkVector4& a, const hkVector4& b, float eps)
{
    // With eps 0 the components must be equal; w is ignored.
    return std::fabs(a.v[0] - b.v[0]) <= eps && std::fabs(a.v[1] - b.v[1]) <= eps && std::fabs(a.v[2] - b.v[2]) <= eps;
}

} // namespace shape_test
